// The command line's own behaviour, command by command: what each prints on
// success, its exit codes, "error N: TEXT" on stderr, usage errors, hints,
// the store the environment names, that a missing store is never created,
// what setup and the store commands make, and what show and verify print for
// the demo chain pack.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/demo_pack.h"
#include "pack/sums.h"
#include "store/backends.h"
#include "store/schema.h"
#include "support/store_builder.h"

namespace kestrel::testing {
namespace {

// Damage for a row of the copies (T their folder): a file that opens as an
// SQLite database but holds no profile store; a folder in the way; a pack
// without one of its files, its sums written again.
using Damage = std::function<void(const Copies&, const std::string& t)>;
void NoProfileStore(const Copies&, const std::string& t) {
  store::Create(t + "/plain.db")->Execute("create table notes (line text)");
}
Damage Folder(const std::string& name) {
  return [name](const Copies&, const std::string& t) { fs::create_directories(t + "/" + name); };
}
Damage PackWithout(const std::string& file) {
  return [file](const Copies& c, const std::string&) {
    fs::remove(c.pack + "/" + file);
    pack::WriteSums(Env::Default(), c.pack);
  };
}

int64_t CountOf(const std::string& store, const std::string& table) {
  return StoreBuilder(store::Open(store)).Count("select count(*) from " + table);
}

// One command line per row on copies of the demo installation, store and pack
// (T stands for the row's own folder), damaged first where the row says: the
// exit code, the start of stderr and what else it must hold, the exact
// stdout, and a file it must not create.
TEST(CommandsTest, ExitCodesAndMessages) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;
    std::vector<std::string> err_has{};
    std::string out{}, not_created{};
    Damage prepare = nullptr;
  } rows[] = {
      {{}, 2, ""},
      {{"setup", "--registry", "T/r.ini"}, 2, "", {"--install-dir"}, "", "T/r.ini"},
      {{"setup", "--install-dir", "T/taken", "--registry", "T/r.ini"}, 1, "error ", {}, "", "T/r.ini"},
      {{"setup", "--install-dir", "", "--registry", "T/r.ini"}, 1, "error 76: Path not found: the installation folder is an empty path", {}, "", "T/r.ini"},
      {{"load-functions", "PACK", "--registry", "REGISTRY"}, 2, "", {"--store"}},
      {{"load-functions", "T", "--store", "STORE", "--registry", "REGISTRY", "--no-sums"}, 1,
       "Note: no ExportMR.sums: the pack's integrity cannot be checked; it is taken as an older export wrote it.\n"
       "error 899: File not found: T/Qzmap150.dat\n"},
      {{"load-functions", "T", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "error 9053: The logic pack has no ExportMR.sums: its integrity cannot be checked: ",
       {"\nhint: a pack an older export wrote has no sums; --no-sums takes it unchecked"}},
      {{"load-functions", "PACK", "--store", "T/missing.db", "--registry", "REGISTRY"}, 1,
       "error 53: File not found: T/missing.db\n", {}, "", "T/missing.db"},
      {{"depth", "--store", "STORE", "--registry", "REGISTRY"}, 2, "", {"--parent"}},
      // depth only reads the store: a registry without an installation is no matter.
      {{"depth", "--store", "STORE", "--parent", "30", "--registry", "T/no-such.ini"}, 0, "", {}, "4\n"},
      {{"depth", "--store", "STORE", "--parent", "0", "--registry", "REGISTRY"}, 0, "", {}, "1\n"},
      // The wizard checks its store, installation and port before it prints an address.
      {{"serve", "--store", "T/nothing.db", "--registry", "REGISTRY"}, 1, "error 53: File not found: T/nothing.db\n",
       {}, "", "T/nothing.db"},
      {{"serve", "--store", "STORE", "--registry", "T/no-such.ini"}, 1, "error 505: ", {"kestrel setup"}},
      {{"serve", "--store", "STORE", "--registry", "REGISTRY", "--port", "65536"}, 2, "", {"--port"}},
      {{"serve", "--store", "STORE", "--registry", "REGISTRY", "--bind", "192.0.2.1"}, 1, "error 9",
       {"cannot listen on 192.0.2.1:0"}},
      {{"init-store", "T/new.db", "--shared-from", "T/nothing.db"}, 1, "error 53: File not found: T/nothing.db\n", {}, "", "T/new.db"},
      {{"demo-store", "STORE"}, 1, "error 58: File already exists: STORE\n"},
      {{"export", "--store", "STORE", "--profile", "77", "--root", "T", "--single"}, 1,
       "error 2: The store holds no profile 77\n", {"\nhint: `kestrel list --store ", " lists the profiles it holds\n"},
       "", "T/ExportedRules"},
      // Mistakes on the command line: one line naming the mistake (and the
      // nearest valid word), then where the help is; exit 2, nothing done.
      {{"exprt", "--store", "STORE"}, 2, "kestrel: unknown command exprt (did you mean export?)\n",
       {"\nRun 'kestrel --help' for the commands.\n"}},
      {{"help", "exprt"}, 2, "kestrel help: unknown command exprt (did you mean export?)\n",
       {"\nRun 'kestrel --help' for the commands.\n"}},
      {{"help", "unknown"}, 2, "kestrel help: unknown command unknown\n"},
      // The parser's own texts in the command line's words, without its type names.
      {{"demo-store", "T/a.db", "--scale", "0"}, 2, "kestrel demo-store: --scale: 0 is not a number from 1 to 100000\n",
       {}, "", "T/a.db"},
      {{"serve", "--store", "STORE", "--port", "http"}, 2, "kestrel serve: --port: http is not a number from 0 to 65535\n"},
      // diff's trouble is 2 as every usage error's (1 says the sides differ).
      {{"diff", "PACK", "STORE", "--color=blue"}, 2, "kestrel diff: --color: blue is not one of auto, always, never\n"},
      {{"diff", "STORE:32767", "STORE:30"}, 2, "error 2: The store holds no profile 32767\n"},
      {{"diff", "PACK", "STORE:32768"}, 2, "kestrel diff: STORE:32768: 32768 is not a profile number (1 to 32767)\n"},
      {{"diff", "STORE", "STORE:3x"}, 2, "kestrel diff: STORE:3x: neither a logic pack folder nor ",
       {":PROFILE, and the other side is a store without :PROFILE, which is compared only with a pack\n"}},
      {{"diff", "PACK", "STORE", "-U", "-1"}, 2, "kestrel diff: --unified: -1 is not a number from 0 to 1000000\n"},
      {{"export", "--store", "STORE", "--root", "T", "--profile"}, 2, "kestrel export: --profile: a value is required\n",
       {}, "", "T/ExportedRules"},
      {{"setup", "--install-dir", "T/a", "--install-dir", "T/b", "--registry", "T/r.ini"}, 2,
       "kestrel setup: --install-dir: given 2 times, taken at most 1\n", {}, "", "T/r.ini"},
      {{"ls", "T/a", "T/b", "T/c"}, 2, "kestrel ls: unexpected arguments T/b T/c\n"},
      {{"ls", "T/a", "T/b"}, 2, "kestrel ls: unexpected argument T/b\n"},
      {{"--verison"}, 2, "kestrel: unknown option --verison (did you mean --version?)\n"},
      {{"export", "--stor", "STORE", "--profile", "30", "--root", "T"}, 2,
       "kestrel export: unknown option --stor (did you mean --store?)\n",
       {"\nRun 'kestrel export --help' for its options.\n"}, "", "T/ExportedRules"},
      {{"import", "PACK", "--store", "STORE", "--registry", "REGISTRY", "--josn"}, 2,
       "kestrel import: unknown option --josn (did you mean --json?)\n"},
      {{"export", "--store", "STORE", "--profile", "32768", "--root", "T"}, 2,
       "kestrel export: --profile: 32768 is not a profile number (1 to 32767)\n", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "0", "--root", "T"}, 2,
       "kestrel export: --profile: 0 is not a profile number (1 to 32767)\n", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "30", "--single", "--new-number", "40000", "--root", "T"}, 2,
       "kestrel export: --new-number: 40000 is not a profile number (1 to 32767)\n", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "30", "--new-number", "77", "--root", "T"}, 2,
       "kestrel export: --new-number requires --single\n", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "30", "--traverse-parent", "--root", "T"}, 2,
       "kestrel export: --traverse-parent requires --single\n", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "30", "--based-on", "abc", "--root", "T"}, 2,
       "kestrel export: --based-on: abc is not a number\n", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "99999999999", "--root", "T"}, 2,
       "kestrel export: --profile: 99999999999 is not a profile number (1 to 32767)\n", {}, "", "T/ExportedRules"},
      {{"export", "--store", "STORE", "--profile", "3O", "--root", "T"}, 2, "kestrel export: --profile: 3O is not a number\n",
       {}, "", "T/ExportedRules"},
      // An empty root is a mistake, not the default root; a root that takes
      // no folders is named with the cause.
      {{"export", "--store", "STORE", "--profile", "30", "--root", ""}, 2,
       "kestrel export: --root: an empty folder name (leave --root out for the default root)\n"},
      {{"export", "--store", "STORE", "--profile", "30", "--root", "/proc"}, 1,
       "error 9060: The export root cannot hold a logic pack: /proc: the folder /proc/ExportedRules cannot be created: "
       "Path not found (the file system there takes no folders of ours)\n"},
      // An archive on stdout leaves no room there for JSON ("-" is a value, not an unknown option).
      {{"export", "--store", "STORE", "--profile", "30", "-o", "-", "--json"}, 2,
       "kestrel export: --archive: - (standard output) leaves no room for --json\n", {},
       "{\"error\":{\"number\":9120,\"description\":\"kestrel export: --archive: - (standard output) leaves no room for "
       "--json\",\"place\":null}}\n"},
      {{"export", "--store", "STORE", "--profile", "30", "--root", "T", "-o", "T/a.tar"}, 2, "kestrel export: ",
       {"--root excludes --archive"}, "", "T/a.tar"},
      {{"depth", "--store", "STORE", "--parent", "-1", "--registry", "REGISTRY"}, 2,
       "kestrel depth: --parent: -1 is not a profile number (0 to 32767)\n"},
      // Every command that takes a store takes --wait, in whole seconds up to a day.
      {{"import", "PACK", "--store", "STORE", "--registry", "REGISTRY", "--replace", "--wait", "-1"}, 2,
       "kestrel import: --wait: -1 is not a number of seconds from 0 to 86400\n"},
      {{"export", "--store", "STORE", "--profile", "30", "--root", "T", "--wait", "abc"}, 2,
       "kestrel export: --wait: abc is not a number of seconds from 0 to 86400\n", {}, "", "T/ExportedRules"},
      {{"check", "PACK", "--store", "STORE", "--registry", "REGISTRY", "--wait", "1e400"}, 2,
       "kestrel check: --wait: 1e400 is not a number of seconds from 0 to 86400\n"},
      {{"load-functions", "PACK", "--store", "STORE", "--registry", "REGISTRY", "--wait", "86401"}, 2,
       "kestrel load-functions: --wait: 86401 is not a number of seconds from 0 to 86400\n"},
      {{"counts", "--store", "STORE", "--wait", ""}, 2,
       "kestrel counts: --wait: an empty value is not a number of seconds from 0 to 86400\n"},
      // (The positional's name would read as the placeholder here.)
      {{"demo-store", "T/a.db", "--store", "T/b.db"}, 2, "kestrel demo-store: ", {" excludes --store\n"}, "", "T/a.db"},
      {{"demo-store"}, 2, "kestrel demo-store: --store (or $KESTREL_STORE) is required\n"},
      // -v says on stderr what is opened, before the error; -q leaves the error alone.
      {{"-v", "counts", "--store", "T/nothing.db"}, 1, "opening store T/nothing.db\nerror 53: File not found: T/nothing.db\n",
       {"\ncounts ended with exit code 1 after "}, "", "T/nothing.db"},
      {{"counts", "-q", "--store", "T/nothing.db"}, 1, "error 53: File not found: T/nothing.db\n", {}, "", "T/nothing.db"},
      {{"-q", "-v", "counts", "--store", "STORE"}, 2, "kestrel counts: --quiet excludes --verbose\n"},
      // Sentences of the command line's own for the component's texts, a hint in its words.
      {{"ls", "T/none"}, 1, "error 76: Path not found: T/none\n"},
      {{"list", "--store", "T/nothing.db"}, 1, "error 53: File not found: T/nothing.db\n", {}, "", "T/nothing.db"},
      {{"-v", "show", "T/none", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "opening store STORE\nreading pack T/none\nerror 1: The pack folder T/none does not exist\n",
       {"\nhint: ", " is the pack folder or archive file `kestrel export` printed"}},
      {{"import", "PACK", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "error 9030: The import would delete and replace what the store holds: the store "
       "holds profile 10, profile 20, profile 30, application ACC10, application ACCX2\n",
       {"\nhint: add --replace to delete and replace them"}},
      // Leading NAME=VALUE words set the environment, as on a shell's command
      // line: the store comes from KESTREL_STORE when --store is not given.
      {{"KESTREL_STORE=STORE", "depth", "--parent", "30", "--registry", "REGISTRY"}, 0, "", {}, "4\n"},
      {{"KESTREL_STORE=T/nothing.db", "counts"}, 1, "error 53: File not found: T/nothing.db\n", {}, "", "T/nothing.db"},
      // An archive is read in a private folder below TMPDIR, which must be there.
      {{"TMPDIR=T/none", "ls", "-"}, 1,
       "error 9174: The private temporary folder for the pack could not be made or written: T/none: No such file"},
      {{"KESTREL_STORE=T/nothing.db", "depth", "--store", "STORE", "--parent", "30", "--registry", "REGISTRY"}, 0, "", {},
       "4\n"},
      {{"KESTREL_STORE=", "export", "--profile", "30", "--root", "T"}, 2, "", {"--store (or $KESTREL_STORE) is required"},
       "", "T/ExportedRules"},
      // A server that cannot be reached, and a URI where none is expected: the
      // store is named, its password never shown (nor anywhere else, below).
      {{"counts", "--store", "postgresql://kestrel:s3cret-pw@/profiles?host=/nonexistent/kestrel-tests"}, 1,
       "error 100663808 (SQLSTATE 08006): ",
       {"failed", ": postgresql://kestrel:***@/profiles?host=/nonexistent/kestrel-tests\n", "\nhint: is the server running"}},
      {{"counts", "--store", "STORE", "postgresql://kestrel:s3cret-pw@db.example.com/profiles"}, 2, "",
       {"postgresql://kestrel:***@db.example.com/profiles"}},
      // Every password-like parameter, and the client library's key=value
      // pairs (which open a server store too), in -v, the error, a usage
      // error and the JSON error of a failing command; a file's name stays.
      {{"list", "--json", "--store",
        "postgresql:///profiles?host=/nonexistent/kestrel-tests&sslpassword=s3cret-key&password=s3cret-pw"}, 1, "error ",
       {": postgresql:///profiles?host=/nonexistent/kestrel-tests&sslpassword=***&password=***\n"}},
      {{"-v", "import", "PACK", "--json", "--registry", "REGISTRY", "--store",
        "host=/nonexistent/kestrel-tests password='s3cret pw' sslpassword = s3cret-key dbname=profiles"}, 1,
       "opening store host=/nonexistent/kestrel-tests password='***' sslpassword = *** dbname=profiles\n",
       {": host=/nonexistent/kestrel-tests password='***' sslpassword = *** dbname=profiles\n"}},
      {{"import", "PACK", "--store", "STORE", "--registry", "REGISTRY", "--replace", "--target", "10|ACC10|ACCX2|0|0|1",
        "--target", "20|ACC10|ACCX2|10|0|1", "--target", "30|ACC10|ACCX2|40|0|1"}, 1,
       "error 502: Profile Number (30) should be greater than the derived from profile (40) .\nwhere: entry 3\n"},
      // Failures of damaged copies, each naming its object in the command line's words.
      {{"ls", "T/packs"}, 1, "error 53: File not found: T/packs/ExportMR.log\n",
       {"\nhint: ", " must be a folder an export wrote"}, "", "", Folder("packs")},
      {{"verify", "PACK", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "error 5: The pack PACK lacks Qzmap145.dat, a file its manifest lists\n", {"\nhint: `kestrel ls "}, "", "",
       PackWithout("Qzmap145.dat")},
      {{"load-functions", "PACK", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "error 899: File not found: PACK/Qzmap150.dat\n", {}, "", "", PackWithout("Qzmap150.dat")},
      {{"export", "--store", "STORE", "--profile", "30", "-o", "T/a.tar", "--overwrite"}, 1,
       "error 9173: The pack archive could not be written: T/a.tar: Is a directory\n", {}, "", "", Folder("a.tar")},
      {{"export", "--store", "STORE", "--profile", "30", "--root", "T"}, 1,
       "error 3: The pack T/ExportedRules/30-ACC10-ACCX2-M exists already\nhint: add --overwrite to replace it\n", {},
       "", "", Folder("ExportedRules/30-ACC10-ACCX2-M")},
      {{"show", "T/packs", "--store", "STORE", "--registry", "REGISTRY"}, 1,
       "error 2: The folder T/packs is not a logic pack: it has no ExportMR.log\n",
       {"\nhint: ", " must be a folder an export wrote, such as "}, "", "", Folder("packs")},
      {{"export", "--store", "STORE", "--profile", "30", "--root", "T/none"}, 1,
       "error 1: The export root T/none does not exist\nhint: create it, or name another with --root"},
      {{"depth", "--store", "STORE", "--parent", "32767", "--registry", "REGISTRY"}, 1,
       "error 9131: The store holds no profile of this number: 32767\nwhere: STORE\n", {"`kestrel list"}},
      // A file that is no profile store, wherever a store is named (diff's
      // trouble is 2: 1 says the sides differ).
      {{"list", "--store", "T/plain.db"}, 1,
       "error 9130: The store is not a profile store (it has no table qzmap100): T/plain.db\n",
       {"\nhint: `kestrel init-store FILE`"}, "", "", NoProfileStore},
      {{"diff", "STORE:30", "T/plain.db:30"}, 2, "error 9130: ", {" T/plain.db\n"}, "", "", NoProfileStore},
  };
  const DemoPack& demo = SharedDemoPack();
  int n = 0;
  for (const auto& row : rows) {
    const std::string t = demo.folder / ("cmd" + std::to_string(n++));
    SCOPED_TRACE(::testing::PrintToString(row.args));
    const Copies c = CopyDemo(t);
    WriteFile(t + "/taken", "a file where the installation folder should go");
    if (row.prepare) row.prepare(c, t);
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
    // A usage error is two lines, never the whole help.
    if (row.exit_code == 2) { EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err; }
    for (const auto& fragment : row.err_has) EXPECT_THAT(r.err, HasSubstr(expand(fragment)));
    EXPECT_THAT(r.err + r.out, ::testing::Not(HasSubstr("s3cret")));
    // Never a text of the component naming what a command line user cannot
    // set (-v shows it as "its text", for a report to the maintainers).
    for (const char* foreign : {"Suggession", "ShowLogicPackDetails", "Unspecified Error", "run it again", "Overwrite Option"})
      if (args.empty() || args[0] != "-v") { EXPECT_THAT(r.err, ::testing::Not(HasSubstr(foreign))); }
    // With --json a failure is also the error as JSON on stdout: its number
    // (and a server's SQLSTATE) is stderr's.
    if (row.exit_code == 1 && std::find(args.begin(), args.end(), "--json") != args.end()) {
      const Json error = Json::parse(r.out).at("error");
      const std::string sqlstate = error.contains("sqlstate") ? " (SQLSTATE " + error["sqlstate"].get<std::string>() + ")" : "";
      EXPECT_THAT(r.err, HasSubstr("error " + error["number"].dump() + sqlstate + ": "));
    } else {
      EXPECT_EQ(r.out, row.out);
    }
    if (!row.not_created.empty()) { EXPECT_FALSE(fs::exists(expand(row.not_created))); }
    EXPECT_EQ(DumpStore(c.store), before);
  }
}

// A server store named by the client library's key=value pairs, with a
// password (the test server asks none): the store commands, -v, the diff's
// output and every JSON name it with the password as "***"; a role that may
// not read a table has its import refused in the server's words.
TEST(CommandsTest, KeyValuePairsNameAServerStoreShownWithoutItsPassword) {
  if (!PostgresTestServer()) GTEST_SKIP() << "KESTREL_TEST_POSTGRES is not set";
  TempFolder t;
  // The URI's database and parameters as pairs, each value quoted.
  const std::string uri = PostgresStoreIn(t.path());
  const size_t query = uri.find('?');
  std::string pairs = "dbname=" + uri.substr(uri.rfind('/', query) + 1, query - uri.rfind('/', query) - 1);
  for (size_t at = query + 1; at < uri.size();) {
    const size_t end = std::min(uri.find('&', at), uri.size()), eq = uri.find('=', at);
    std::string value = uri.substr(eq + 1, end - eq - 1);
    if (const size_t code = value.find("%3D"); code != std::string::npos) value.replace(code, 3, "=");
    pairs += " " + uri.substr(at, eq - at) + "='" + value + "'";
    at = end + 1;
  }
  const std::string location = pairs + " password='s3cret pw'", shown = pairs + " password='***'";
  const struct {
    std::vector<std::string> args;
    std::string out_has;
  } rows[] = {
      {{"demo-store", location}, "created " + shown},
      {{"-v", "list", "--json", "--store", location}, Json(shown).dump()},
      {{"diff", location + ":30", location + ":30", "--json"}, Json(shown + ":30").dump()},
      {{"diff", location + ":30", location + ":30"}, "equal: " + shown + ":30 and " + shown + ":30\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const RunResult r = RunKestrel(row.args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(row.out_has));
    EXPECT_THAT(r.err + r.out, ::testing::Not(HasSubstr("s3cret")));
  }

  // A role that may not read the applications: its import is refused in
  // the server's words, naming the store and what to do, never taken for a
  // store without them (the undo record would read them too: --no-undo
  // leaves the look-ups).
  const std::string schema = uri.substr(uri.rfind("%3D") + 3), role = schema + "_clerk";
  store::Open(uri)->ExecuteScript("create role " + role + " login; grant usage on schema " + schema + " to " + role +
                                  "; grant select, insert, update, delete on all tables in schema " + schema +
                                  " to " + role + "; revoke select on qzddi100 from " + role);
  const StoreDump before = DumpStore(uri);
  const RunResult r = RunKestrel({"import", SharedDemoPack().pack, "--store", location + " user=" + role, "--replace", "--no-undo",
                                  "--registry", SharedDemoPack().registry});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("(SQLSTATE 42501): permission denied for table qzddi100\nwhere: dbname="));
  EXPECT_THAT(r.err, HasSubstr(" user=" + role + "\nhint: the location's user lacks a right on the store's tables: ask the database's "
                               "owner to grant it\n"));
  EXPECT_EQ(DumpStore(uri), before);
}

TEST(CommandsTest, SetupAndStoreCommandsCreateAndCount) {
  TempFolder t;
  // Without --registry, setup records the absolute folder in the file the environment names.
  auto r = RunKestrel({"setup", "--install-dir", t / "tools/../lumo/"}, {{"KESTREL_REGISTRY", t / "env.ini"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(t / "lumo/LumoStudio/tmp"));
  EXPECT_THAT(ReadFile(t / "env.ini"), ::testing::EndsWith("]\nPath=" + fs::canonical(t / "lumo").string() + "\n"));
  r = RunKestrel({"demo-store", t / "big.db", "--scale", "4"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("created " + (t / "big.db")));
  const std::string demo = SharedDemoPack().store;
  EXPECT_EQ(CountOf(t / "big.db", "qzddi140"), 4 * CountOf(demo, "qzddi140"));
  EXPECT_EQ(CountOf(t / "big.db", "qzmap100"), 3);
  r = RunKestrel({"counts", "--store", demo});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 32);  // one line per table, then the total
  EXPECT_THAT(r.out, ::testing::MatchesRegex("(.*\n)?qzmap100 +3\n.*"));
  const Json counts = KestrelJson({"counts", "--store", demo, "--json"});
  EXPECT_EQ(counts.at("tables").size(), 31u);
  int64_t total = 0;
  for (const auto& [table, n] : counts.at("tables").items()) {
    EXPECT_EQ(n, CountOf(demo, table)) << table;
    total += n.get<int64_t>();
  }
  EXPECT_EQ(counts.at("total"), total);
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
    std::vector<std::pair<std::string, Json>> json_has;  // JSON pointer, value
  } rows[] = {
      {"show", {"--raw"}, 0, {kProposal}, "", {}},
      {"show", {}, 0,
       {"#  Pack profile  Source app  Target app  Parent  Source extn  Target extn  |  Import as  Source app",
        "\n0  10            ACC10       ACCX2       0       0            1            |  10*        ACC10*      "
        "ACCX2*      0*\n",
        "\n2  30            ACC10       ACCX2       20      0            1            |  30*        ACC10*      "
        "ACCX2*      20\n",
        "\nMarkers: \"*\" after a profile number"},
       "", {}},
      // JSON: numbers as numbers, the markers as fields of their own.
      {"show", {"--json"}, 0, {}, "",
       {{"/details", Json(kProposal)},
        {"/source/1", Json::parse(R"({"profile":20,"source_application":"ACC10","target_application":"ACCX2",
                                     "parent":10,"source_extn":0,"target_extn":1})")},
        {"/target/0", Json::parse(R"({"profile":10,"source_application":"ACC10","target_application":"ACCX2",
                                     "parent":0,"source_extn":0,"target_extn":1,"marked":{"profile":true,
                                     "source_application":true,"target_application":true,"parent":true}})")},
        {"/target/2/marked/parent", Json(false)}}},
      // Checked and marked again from the proposal without markers.
      {"verify", {"--raw"}, 0, {kProposal}, "", {}},
      {"verify", {}, 0, {"\nThe selection passes.\n"}, "", {}},
      // Two entries for three profiles: the table still shows the third pack profile.
      {"verify", {"--target", "50|ACC10|ACCX2|0|0|1", "--target", "7|ACC10|ACCX2|9|0|1"}, 1,
       {"\n2  30            ACC10       ACCX2       20      0            1            |\n",
        "The selection does not pass:\nThe user selection is not complete.3 profiles are present in source, "
        "and 2 profiles are present in target.\n"
        "Profile Number (7) should be greater than the derived from profile (9) .\n"
        "Profiles 10, 20, 30 already exists with the application combination ACC10, ACCX2. You have to "
        "derive an update profile for 50 from existing profiles.\n"},
       "error 504: The user selection is not complete.", {}},
      {"verify", {"--json", "--target", "40|ACC10|ACCX2|30|0|1", "--target", "41|ACC10|ACCX2|40||", "--target",
                  "42|ACC10|ACCX2|41|0|1"}, 0, {}, "",
       {{"/target/1", Json::parse(R"({"profile":41,"source_application":"ACC10","target_application":"ACCX2",
                                     "parent":40,"source_extn":0,"target_extn":1,"marked":{"profile":false,
                                     "source_application":true,"target_application":true,"parent":true}})")},
        {"/passed", Json(true)}, {"/messages", Json::array()}}},
      {"verify", {"--json", "--target", "50|ACC10|ACCX2|0|0|1"}, 1, {}, "error 504: The user selection is not complete.",
       {{"/passed", Json(false)}, {"/messages/0", Json("The user selection is not complete.3 profiles are present in "
                                                     "source, and 1 profiles are present in target.")}}},
      // A marker in an entry, or a number that is none, is a usage error naming the entry.
      {"verify",
       {"--target", "10|ACC10|ACCX2|0*|0|1", "--target", "20|ACC10|ACCX2|10|0|1", "--target", "30|ACC10|ACCX2|20|0|1"},
       2, {}, "", {}},
      {"verify", {"--target", "10|ACC10|ACCX2|0|0|1", "--target", "2O|ACC10|ACCX2|10|0|1"}, 2, {}, "kestrel verify: --target: the profile number of the target entry \"2O|ACC10|ACCX2|10|0|1\" is not a whole number", {}},
      {"verify", {"--target", "10|ACC10|ACCX2|0|0|one"}, 2, {}, "kestrel verify: --target: the target extn of the target entry", {}},
  };
  const DemoPack& demo = SharedDemoPack();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command + " " + ::testing::PrintToString(row.options));
    std::vector<std::string> args = {row.command, demo.pack, "--store", demo.store, "--registry", demo.registry};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const RunResult r = RunKestrel(args);
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    for (const auto& text : row.out_has) EXPECT_THAT(r.out, HasSubstr(text));
    for (const auto& [pointer, value] : row.json_has)
      EXPECT_EQ(Json::parse(r.out).at(Json::json_pointer(pointer)), value) << pointer;
    EXPECT_THAT(r.err, StartsWith(row.err_start));
    if (row.exit_code == 2) { EXPECT_THAT(r.out + "|" + r.err, ::testing::MatchesRegex("\\|.*--target.*")); }
    // Only verify gives a verdict; raw details are the string and nothing else.
    if (row.command == "show") { EXPECT_THAT(r.out, ::testing::Not(HasSubstr("passe"))); }
    if (row.options == std::vector<std::string>{"--raw"}) { EXPECT_EQ(r.out, kProposal); }
  }
}

// The reports of export, check and depth as JSON, read back (show, verify,
// import, counts, list and ls are read back where their output is tested).
TEST(CommandsTest, JsonReportsReadBack) {
  const DemoPack& demo = SharedDemoPack();
  const Copies c = CopyDemo(demo.folder / "json");
  const struct {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Json>> has;
  } rows[] = {
      {{"export", "--store", c.store, "--profile", "20", "--single", "--new-number", "25", "--root", demo.folder / "json",
        "--json"},
       {{"/pack", Json(demo.folder / "json/ExportedRules/20-ACC10-ACCX2-S")}, {"/profile", Json(20)},
        {"/single_profile", Json(true)}, {"/new_profile_number", Json(25)}, {"/revisions", Json(false)},
        {"/for_sync", Json(false)}}},
      {{"check", c.pack, "--store", c.store, "--registry", c.registry, "--json"},
       {{"/pack", Json(c.pack)}, {"/passed", Json(true)}}},
      {{"depth", "--store", c.store, "--parent", "20", "--registry", c.registry, "--json"},
       {{"/parent", Json(20)}, {"/depth", Json(3)}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const Json report = KestrelJson(row.args);
    for (const auto& [pointer, value] : row.has) EXPECT_EQ(report.at(Json::json_pointer(pointer)), value) << pointer;
  }
}

// list on the demo store, created through the command line on every backend
// the machine has: each profile with its parent, depth, VRC and description
// (Latin-1 in the store: UTF-8 in JSON, the stored bytes under the C locale), and its
// rule rows as the store counts them.
TEST(ListLsTest, ListShowsTheProfilesOfTheStoreOnEveryBackend) {
  const struct {
    int64_t profile, parent, depth;
    std::string vrc, description_utf8, description_bytes;
  } rows[] = {
      {10, 0, 1, "X40/R1/base", "Ledger to extension, base rules", "Ledger to extension, base rules"},
      {20, 10, 2, "X41U/R1/cu01", "Customer update for M\u00fcller & S\u00f6hne", "Customer update for M\xfcller & S\xf6hne"},
      {30, 20, 3, "X42U/R1/cu02", "Second customer update, caf\u00e9 accounts", "Second customer update, caf\xe9 accounts"},
  };
  ForEachDemoStore([&](const StoreBackend&, const TempFolder&, const std::string& location) {
    const StoreBuilder stored(store::Open(location));
    const Json listed = KestrelJson({"list", "--store", location, "--json"}).at("profiles");
    ASSERT_EQ(listed.size(), std::size(rows));
    const RunResult text = RunKestrel({"list", "--store", location}, {{"LC_ALL", "C"}});
    for (size_t i = 0; i < std::size(rows); ++i) {
      const auto& row = rows[i];
      const Json& p = listed[i];
      SCOPED_TRACE(row.profile);
      EXPECT_EQ(p.at("profile"), row.profile);
      EXPECT_EQ(p.at("parent"), row.parent);
      EXPECT_EQ(p.at("depth"), row.depth);
      EXPECT_EQ(p.at("source_application"), "ACC10");
      EXPECT_EQ(p.at("version").get<std::string>() + "/" + p.at("release").get<std::string>() + "/" +
                    p.at("customer").get<std::string>(),
                row.vrc);
      EXPECT_EQ(p.at("description"), Json::parse("\"" + row.description_utf8 + "\""));
      int64_t total = 0;
      for (std::string_view table : store::RuleTables()) {
        const int64_t n = stored.Count("select count(*) from " + std::string(table) + " where mprf = " +
                                       std::to_string(row.profile));
        total += n;
        EXPECT_EQ(p.at("rules").value(std::string(table), int64_t{0}), n) << table;
      }
      EXPECT_GT(total, 0);
      EXPECT_EQ(p.at("rule_rows"), total);
      EXPECT_THAT(text.out, HasSubstr(row.description_bytes));
    }
  });
}

// The tree draws each child below its parent; ls reads the chain pack without
// a store: the manifest, the profiles, each file's rows and sum; a changed
// file and a file taken away show, the other files still match.
TEST(ListLsTest, TreeAndPackListing) {
  const DemoPack& demo = SharedDemoPack();
  RunResult r = RunKestrel({"list", "--store", demo.store, "--tree"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::MatchesRegex("Profile +Source.*\n10 +ACC10 .*\n`-- 20 +ACC10 .*\n    `-- 30 +ACC10 .*\n"));
  EXPECT_EQ(KestrelJson({"list", "--store", demo.store, "--tree", "--json"})
                .at("/profiles/0/children/0/children/0/profile"_json_pointer), 30);

  const Copies c = CopyDemo(demo.folder / "ls");
  // A profile whose parent the store lacks heads a tree of its own.
  store::Open(c.store)->Execute("delete from qzmap100 where mprf = 10");
  r = RunKestrel({"list", "--store", c.store, "--tree"});
  EXPECT_THAT(r.out, ::testing::MatchesRegex("Profile +Source.*\n20 +ACC10 .*\n`-- 30 +ACC10 .*\n"));
  const std::string data = c.pack + "/qzddi140ACCX2.dat";
  const struct {
    std::string change, changed_file;
    bool sums_match;
    std::vector<std::string> missing;
  } rows[] = {{"", "", true, {}},
              {"append", "qzddi140ACCX2.dat", false, {}},
              {"remove", "", false, {"qzddi140ACCX2.dat"}},
              {"stray line", "Qzmap120.dat", false, {"qzddi140ACCX2.dat"}},
              {"no sums", "", false, {}}};
  const std::string no_sums = "no ExportMR.sums: the pack's integrity cannot be checked";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    if (row.change == "append") WriteFile(data, ReadFile(data) + ReadFile(data).substr(0, ReadFile(data).find('\n') + 1));
    if (row.change == "remove") fs::remove(data);
    if (row.change == "stray line") Prepend(c.pack + "/Qzmap120.dat", "stray line\r\n");
    const bool has_sums = row.change != "no sums";
    if (!has_sums) fs::remove(c.pack + "/ExportMR.sums");
    const Json pack = KestrelJson({"ls", c.pack, "--json"});
    EXPECT_EQ(pack.at("export_succeeded"), true);
    EXPECT_EQ(pack.at("revisions"), true);
    EXPECT_EQ(pack.at("applications"), Json::parse(R"(["ACC10","ACCX2"])"));
    // In the header file's order: the exported profile first.
    EXPECT_EQ(pack.at("/profiles/0/profile"_json_pointer), 30);
    EXPECT_EQ(pack.at("/profiles/2/profile"_json_pointer), 10);
    EXPECT_EQ(pack.at("/sums/match"_json_pointer), row.sums_match);
    EXPECT_EQ(pack.at("/sums/missing_files"_json_pointer), Json(row.missing));
    EXPECT_EQ(pack.at("/sums/present"_json_pointer), has_sums);
    EXPECT_EQ(pack.at("sums").value("note", ""), has_sums ? "" : no_sums);
    size_t data_files = 0;
    for (const Json& f : pack.at("files")) {
      const std::string name = f.at("name");
      SCOPED_TRACE(name);
      if (f.at("kind") == "manifest" || f.at("kind") == "sums") continue;
      ++data_files;
      // Row files and application data hold one row a line.
      if (f.at("kind") != "rules") {
        const std::string text = ReadFile(c.pack + "/" + name);
        EXPECT_EQ(f.at("rows"), std::count(text.begin(), text.end(), '\n'));
      }
      EXPECT_EQ(f.at("sum_matches"), has_sums ? Json(name != row.changed_file) : Json(nullptr));
      // A file its reader refuses keeps the reason, and the listing goes on.
      if ((row.change == "stray line" || !has_sums) && name == "Qzmap120.dat") {
        EXPECT_EQ(f.at("rows"), nullptr);
        EXPECT_THAT(f.value("problem", ""), HasSubstr("Qzmap120.dat"));
      } else {
        EXPECT_FALSE(f.contains("problem")) << f;
      }
    }
    EXPECT_GT(data_files, 10u);
  }
  EXPECT_THAT(RunKestrel({"ls", c.pack}).out, HasSubstr("\nintegrity sums:       " + no_sums + "\n"));
  // The header file and a rule file hold what the store exported: every
  // profile, and the rules of the profiles' own VRCs (development VRCs stay
  // out of a pack not made for synchronisation).
  const Json listing = KestrelJson({"ls", demo.pack, "--json"});
  const StoreBuilder stored(store::Open(demo.store));
  std::map<std::string, Json> rows_of;
  for (const Json& f : listing.at("files")) rows_of[f.at("name")] = f.at("rows");
  EXPECT_EQ(rows_of["Qzmap100.dat"], stored.Count("select count(*) from qzmap100"));
  EXPECT_EQ(rows_of["Qzmap120.dat"], stored.Count("select count(*) from qzmap120 r join qzmap100 p on r.mprf = p.mprf "
                                                  "and r.vers = p.vers and r.rele = p.rele and r.cust = p.cust"));
  EXPECT_THAT(RunKestrel({"ls", demo.pack}).out, HasSubstr("\nintegrity sums:       every file matches\n"));
}

// A program started in a folder that holds files named like the libraries
// it needs must still load the real ones: a store's or a pack's folder is
// not to be trusted with code.
TEST(ProgramStartTest, LoadsNoLibraryFromTheFolderItRunsIn) {
  TempFolder t;
  for (const char* decoy : {"libc.so.6", "libm.so.6", "libkestrel.so", "libfmt.so.9", "libsqlite3.so.0",
                            "libstdc++.so.6", "libgcc_s.so.1"})
    WriteFile(t / decoy, "not a library\n");
  const struct {
    std::string program, args;
    int exit_code;
    std::string out_start;
  } rows[] = {
      {"kestrel", "--version", 0, "kestrel " KESTREL_VERSION},
      {"bcp", "", 2, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    const RunResult run = RunProgram("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" $2", t.path(),
                                                 std::string(KESTREL_BIN_DIR) + "/" + row.program, row.args});
    EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
    EXPECT_THAT(run.out, StartsWith(row.out_start));
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("error while loading shared libraries")));
  }
}

}  // namespace
}  // namespace kestrel::testing
