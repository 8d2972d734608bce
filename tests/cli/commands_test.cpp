// The command line's own behaviour, command by command: what each prints on
// success, its exit codes, "error N: TEXT" on stderr, usage errors, hints,
// the store the environment names, that a missing store is never created,
// what setup and the store commands make, and what show and verify print for
// the demo chain pack.
#include <gmock/gmock.h>

#include <cctype>
#include <map>
#include <optional>

#include "cli/demo_pack.h"
#include "store/schema.h"
#include "support/store_builder.h"

namespace kestrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

int64_t CountOf(const std::string& store, const std::string& table) {
  return StoreBuilder(store::Open(store)).Count("select count(*) from " + table);
}

// One command line per row on copies of the demo installation, store and pack
// (T stands for the row's own folder): the exit code, the start of stderr
// and what else it must hold, the exact stdout, and a file it must not create.
TEST(CommandsTest, ExitCodesAndMessages) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;
    std::vector<std::string> err_has;
    std::string out;
    std::string not_created;
  } rows[] = {
      {{}, 2, "", {}, "", ""},
      {{"setup", "--registry", "T/r.ini"}, 2, "", {"--install-dir"}, "", "T/r.ini"},
      {{"setup", "--install-dir", "T/taken", "--registry", "T/r.ini"}, 1, "error ", {}, "", "T/r.ini"},
      {{"setup", "--install-dir", "", "--registry", "T/r.ini"}, 1, "error 76: Path not found: the installation folder is an empty path", {}, "", "T/r.ini"},
      {{"load-functions", "PACK", "--registry", "REGISTRY"}, 2, "", {"--store"}, "", ""},
      {{"load-functions", "T", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "error 899: Unspecified Error : --LoadToMAP150-- 53   File not found\n", {}, "", ""},
      {{"load-functions", "PACK", "--store", "T/missing.db", "--registry", "REGISTRY"}, 1,
       "error 53: File not found: T/missing.db\n", {}, "", "T/missing.db"},
      {{"depth", "--store", "STORE", "--registry", "REGISTRY"}, 2, "", {"--parent"}, "", ""},
      {{"depth", "--store", "STORE", "--parent", "30", "--registry", "T/no-such.ini"}, 1,
       "error 505: Could not retrieve installation directory of Lumo Studio. Cannot Proceed...\n",
       {"kestrel setup", "T/no-such.ini"}, "", ""},
      {{"depth", "--store", "STORE", "--parent", "30", "--registry", "REGISTRY"}, 0, "", {}, "4\n", ""},
      {{"depth", "--store", "STORE", "--parent", "0", "--registry", "REGISTRY"}, 0, "", {}, "1\n", ""},
      {{"counts", "--store", "T/nothing.db"}, 1, "error 53: File not found: T/nothing.db\n", {}, "", "T/nothing.db"},
      {{"init-store", "T/new.db", "--shared-from", "T/nothing.db"}, 1, "error 53: File not found: T/nothing.db\n", {}, "", "T/new.db"},
      {{"demo-store", "STORE"}, 1, "error 58: File already exists: STORE\n", {}, "", ""},
      {{"export", "--store", "STORE", "--profile", "seven"}, 2, "", {}, "", ""},
      {{"export", "--store", "STORE", "--profile", "77", "--root", "T", "--single"}, 1,
       "error 2: Error : Migration Profile Not found PROFILE NUMBER = 77\n", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "32768", "--root", "T"}, 1, "error 6: Overflow", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "30", "--single", "--new-number", "40000", "--root", "T"}, 1,
       "error 6: Overflow", {}, "", "T/ExportedRules"},
      {{"show", "T/none", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "error 1: ShowLogicPackDetails - Path Not Found T/none\n", {}, "", ""},
      {{"import", "PACK", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "error 9030: The import would delete and replace what the store holds; run it again with --replace: the store "
       "holds profile 10, profile 20, profile 30, application ACC10, application ACCX2\n", {}, "", ""},
      // Leading NAME=VALUE words set the environment, as on a shell's command
      // line: the store comes from KESTREL_STORE when --store is not given.
      {{"KESTREL_STORE=STORE", "depth", "--parent", "30", "--registry", "REGISTRY"}, 0, "", {}, "4\n", ""},
      {{"KESTREL_STORE=T/nothing.db", "counts"}, 1, "error 53: File not found: T/nothing.db\n", {}, "", "T/nothing.db"},
      {{"KESTREL_STORE=T/nothing.db", "depth", "--store", "STORE", "--parent", "30", "--registry", "REGISTRY"}, 0, "", {},
       "4\n", ""},
      {{"counts"}, 2, "", {"--store (or $KESTREL_STORE) is required"}, "", ""},
      {{"KESTREL_STORE=", "export", "--profile", "30", "--root", "T"}, 2, "", {"--store (or $KESTREL_STORE) is required"},
       "", "T/ExportedRules"},
      // A server that cannot be reached, and a URI where none is expected: the
      // store is named, its password never shown (nor anywhere else, below).
      {{"counts", "--store", "postgresql://kestrel:s3cret-pw@/profiles?host=/nonexistent/kestrel-tests"}, 1, "error ",
       {"failed", ": postgresql://kestrel:***@/profiles?host=/nonexistent/kestrel-tests\n"}, "", ""},
      {{"KESTREL_STORE=postgresql:///profiles?host=/nonexistent/kestrel-tests&user=kestrel&password=s3cret-pw", "export",
        "--profile", "30", "--root", "T"}, 1, "error ",
       {": postgresql:///profiles?host=/nonexistent/kestrel-tests&user=kestrel&password=***\n"}, "", "T/ExportedRules"},
      {{"counts", "--store", "STORE", "postgresql://kestrel:s3cret-pw@db.example.com/profiles"}, 2, "",
       {"postgresql://kestrel:***@db.example.com/profiles"}, "", ""},
      {{"import", "PACK", "--store", "STORE", "--registry", "REGISTRY", "--replace", "--target", "10|ACC10|ACCX2|0|0|1",
        "--target", "20|ACC10|ACCX2|10|0|1", "--target", "30|ACC10|ACCX2|40|0|1"}, 1,
       "error 502: Profile Number (30) should be greater than the derived from profile (40) .\n", {}, "", ""},
  };
  const DemoPack& demo = SharedDemoPack();
  int n = 0;
  for (const auto& row : rows) {
    const std::string t = demo.folder / ("cmd" + std::to_string(n++));
    SCOPED_TRACE(::testing::PrintToString(row.args));
    const Copies c = CopyDemo(t);
    WriteFile(t + "/taken", "a file where the installation folder should go");
    auto expand = [&](std::string s) {
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"STORE", c.store}, {"PACK", c.pack},
                                     {"REGISTRY", c.registry}})
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) {
          // A placeholder is a word of its own: KESTREL_STORE stays as it is.
          if (at > 0 && (std::isalnum(static_cast<unsigned char>(s[at - 1])) || s[at - 1] == '_')) continue;
          s.replace(at, from.size(), to);
        }
      if (s == "T" || s.rfind("T/", 0) == 0) s.replace(0, 1, t);
      for (size_t at = s.find(" T/"); at != std::string::npos; at = s.find(" T/", at + t.size())) s.replace(at + 1, 1, t);
      return s;
    };
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    for (const auto& a : row.args) {
      const size_t eq = a.find('=');
      if (args.empty() && eq != std::string::npos && std::isupper(static_cast<unsigned char>(a[0])))
        env[a.substr(0, eq)] = expand(a.substr(eq + 1));
      else
        args.push_back(expand(a));
    }
    const StoreDump before = DumpStore(c.store);
    const RunResult r = RunKestrel(args, env);
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    EXPECT_THAT(r.err, StartsWith(expand(row.err_start)));
    if (row.exit_code != 0) { EXPECT_THAT(r.err, ::testing::Not(::testing::IsEmpty())); }
    for (const auto& fragment : row.err_has) EXPECT_THAT(r.err, HasSubstr(expand(fragment)));
    EXPECT_THAT(r.err + r.out, ::testing::Not(HasSubstr("s3cret")));
    EXPECT_EQ(r.out, row.out);
    if (!row.not_created.empty()) { EXPECT_FALSE(fs::exists(expand(row.not_created))); }
    EXPECT_EQ(DumpStore(c.store), before);
  }
}

TEST(CommandsTest, SetupAndStoreCommandsCreateAndCount) {
  TempFolder t;
  // Without --registry, setup records the absolute folder in the file the environment names.
  auto r = RunKestrel({"setup", "--install-dir", t / "tools/../lumo/"},
                      {{"KESTREL_REGISTRY", t / "env.ini"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(t / "lumo/LumoStudio/tmp"));
  const std::string recorded = "]\nPath=" + fs::canonical(t / "lumo").string() + "\n";
  EXPECT_THAT(ReadFile(t / "env.ini"), ::testing::EndsWith(recorded));
  r = RunKestrel({"demo-store", t / "big.db", "--scale", "4"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("created " + (t / "big.db")));
  const std::string demo = SharedDemoPack().store;
  EXPECT_EQ(CountOf(t / "big.db", "qzddi140"), 4 * CountOf(demo, "qzddi140"));
  EXPECT_EQ(CountOf(t / "big.db", "qzmap100"), 3);
  r = RunKestrel({"counts", "--store", demo});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 32);  // one line per table, then the total
  EXPECT_THAT(r.out, HasSubstr("qzmap100         3\n"));
  EXPECT_THAT(r.out, HasSubstr("qzddi100         2\n"));
  ASSERT_EQ(RunKestrel({"init-store", t / "empty.db"}).exit_code, 0);
  int64_t rows = 0;
  for (auto [table, count] : store::RowCounts(*store::Open(t / "empty.db"))) rows += count;
  EXPECT_EQ(rows, 0);
  ASSERT_EQ(RunKestrel({"init-store", t / "second.db", "--shared-from", demo}).exit_code, 0);
  for (const char* table : {"qzlgy115", "qzusr100"}) EXPECT_EQ(CountOf(t / "second.db", table), CountOf(demo, table));
  EXPECT_EQ(CountOf(t / "second.db", "qzmap100") + CountOf(t / "second.db", "qzddi100"), 0);
}

// The pack's chain, then the proposal: each profile, application and root
// parent the store already holds is marked.
const std::string kProposal =
    "10|ACC10|ACCX2|0|0|1\x01" "20|ACC10|ACCX2|10|0|1\x01" "30|ACC10|ACCX2|20|0|1\r"
    "10*|ACC10*|ACCX2*|0*|0|1\x01" "20*|ACC10*|ACCX2*|10|0|1\x01" "30*|ACC10*|ACCX2*|20|0|1";

TEST(ShowVerifyTest, ShowAndVerifyPrintTheProposalAndTheVerdict) {
  const struct {
    std::string command;
    std::vector<std::string> options;
    int exit_code;
    std::vector<std::string> out_has;
    std::string err_start;
  } rows[] = {
      {"show", {"--raw"}, 0, {kProposal}, ""},
      {"show", {}, 0,
       {"#  Pack profile  Source app  Target app  Parent  Source extn  Target extn  |  Import as  Source app",
        "\n0  10            ACC10       ACCX2       0       0            1            |  10*        ACC10*      "
        "ACCX2*      0*\n",
        "\n2  30            ACC10       ACCX2       20      0            1            |  30*        ACC10*      "
        "ACCX2*      20\n",
        "\nMarkers: \"*\" after a profile number"},
       ""},
      {"show", {"--json"}, 0,
       {"{\"details\":\"10|ACC10|ACCX2|0|0|1\\u000120|ACC10|ACCX2|10|0|1\\u000130|ACC10|ACCX2|20|0|1\\u000d10*|",
        "\"target\":[{\"profile\":\"10*\",\"source_application\":\"ACC10*\",\"target_application\":\"ACCX2*\"",
        "\"target_extn\":\"1\"}]}"},
       ""},
      // Checked and marked again from the proposal without markers.
      {"verify", {"--raw"}, 0, {kProposal}, ""},
      {"verify", {}, 0, {"\nThe selection passes.\n"}, ""},
      // Two entries for three profiles: the table still shows the third pack profile.
      {"verify", {"--target", "50|ACC10|ACCX2|0|0|1", "--target", "7|ACC10|ACCX2|9|0|1"}, 1,
       {"\n2  30            ACC10       ACCX2       20      0            1            |\n",
        "The selection does not pass:\nThe user selection is not complete.3 profiles are present in source, "
        "and 2 profiles are present in target.\n"
        "Profile Number (7) should be greater than the derived from profile (9) .\n"
        "Profiles 10, 20, 30 already exists with the application combination ACC10, ACCX2. You have to "
        "derive an update profile for 50 from existing profiles.\n"},
       "error 504: The user selection is not complete."},
      {"verify", {"--json", "--target", "40|ACC10|ACCX2|30|0|1", "--target", "41|ACC10|ACCX2|40|0|1", "--target",
                  "42|ACC10|ACCX2|41|0|1"}, 0,
       {"{\"profile\":\"41\",\"source_application\":\"ACC10*\",\"target_application\":\"ACCX2*\",\"parent\":\"40*\"",
        "\"passed\":true,\"messages\":[]}"},
       ""},
      // A marker in an entry is a usage error.
      {"verify",
       {"--target", "10|ACC10|ACCX2|0*|0|1", "--target", "20|ACC10|ACCX2|10|0|1", "--target", "30|ACC10|ACCX2|20|0|1"},
       2, {}, ""},
  };
  const DemoPack& demo = SharedDemoPack();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command + " " + ::testing::PrintToString(row.options));
    std::vector<std::string> args = {row.command, demo.pack, "--store", demo.store, "--registry", demo.registry};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const RunResult r = RunKestrel(args);
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    for (const auto& text : row.out_has) EXPECT_THAT(r.out, HasSubstr(text));
    EXPECT_THAT(r.err, StartsWith(row.err_start));
    if (row.exit_code == 2) { EXPECT_THAT(r.out + "|" + r.err, ::testing::MatchesRegex("\\|.*--target.*")); }
    // Only verify gives a verdict; raw details are the string and nothing else.
    if (row.command == "show") { EXPECT_THAT(r.out, ::testing::Not(HasSubstr("passe"))); }
    if (row.options == std::vector<std::string>{"--raw"}) { EXPECT_EQ(r.out, kProposal); }
  }
}

}  // namespace
}  // namespace kestrel::testing
