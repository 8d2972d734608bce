// Named stores on the command line: `kestrel stores` lists them with their
// files and never a password; every --store, $KESTREL_STORE, the store of
// diff's STORE:PROFILE and the store init-store makes take a name, on either
// backend; a file of the name's own wins, with a note; a bad stores file
// fails the command that needs it, naming file and line.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/demo_pack.h"
#include "support/store_dump.h"

namespace kestrel::testing {
namespace {

using ::testing::Not;

using Variables = std::map<std::string, std::optional<std::string>>;

TEST(StoresCommandTest, ListsEveryNameOnceWithItsFileAndNoPassword) {
  TempFolder t;
  const std::string chosen = t / "chosen.ini", user = t / "config/kestrel/stores.ini";
  WriteFile(chosen, "# the team's stores\r\ndev = " + (t / "dev.db") +
                        "\r\nprod = postgresql://kestrel:s3cret-pw@db.example/profiles?sslpassword=s3cret-key\r\n");
  WriteFile(user, "dev = /srv/other.db\n; mine\nqa = host=/run/pg password='s3cret pw' dbname=qa\n");
  const Variables env{{"KESTREL_STORES", chosen}, {"XDG_CONFIG_HOME", t / "config"}};
  const std::string prod = "postgresql://kestrel:***@db.example/profiles?sslpassword=***",
                    qa = "host=/run/pg password='***' dbname=qa";

  EXPECT_EQ(KestrelJson({"stores", "--json"}, env),
            Json({{"files", {chosen, user, "/etc/kestrel/stores.ini"}},
                  {"stores",
                   {{{"name", "dev"}, {"location", t / "dev.db"}, {"kind", "sqlite"}, {"file", chosen}, {"line", 2},
                     {"overrides", {{{"file", user}, {"line", 1}}}}},
                    {{"name", "prod"}, {"location", prod}, {"kind", "postgresql"}, {"file", chosen}, {"line", 3},
                     {"overrides", Json::array()}},
                    {{"name", "qa"}, {"location", qa}, {"kind", "postgresql"}, {"file", user}, {"line", 3},
                     {"overrides", Json::array()}}}}}));
  RunResult r = RunKestrel({"-v", "stores"}, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("Name  Location"));
  for (const std::string& line : {"\ndev   " + (t / "dev.db"), "\nprod  " + prod, "\nqa    " + qa})
    EXPECT_THAT(r.out, HasSubstr(line));
  EXPECT_THAT(r.out, HasSubstr(chosen + ", line 3\n"));
  EXPECT_THAT(r.err, HasSubstr("dev of " + user + ", line 1 is overridden\n"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("s3cret")));
  // No file at all: nothing listed, and where the names would come from.
  r = RunKestrel({"stores"});
  EXPECT_EQ(std::make_pair(r.exit_code, r.out), std::make_pair(0, std::string()));
  EXPECT_THAT(r.err,
              HasSubstr("no named stores; the stores files are /nonexistent/kestrel-tests/config/kestrel/stores.ini"));
}

// The demo store named "demo" (on a server with a password the test server
// does not ask for): each command reaches the same store as by its location.
TEST(StoresCommandTest, CommandsTakeANameOnEveryBackend) {
  const DemoPack& demo = SharedDemoPack();
  ForEachDemoStore([&](const StoreBackend& backend, const TempFolder& t, const std::string& plain) {
    const bool server = backend.name != "Sqlite";
    const std::string location = server ? plain + "&password=s3cret-pw" : plain;
    const std::string fresh = server ? PostgresStoreIn(t / "fresh") + "&password=s3cret-pw" : t / "fresh.db";
    WriteFile(t / "stores.ini", "demo = " + location + "\nfresh = " + fresh + "\n");
    const Variables env{{"KESTREL_STORES", t / "stores.ini"}};
    const auto run = [&](std::vector<std::string> args, Variables extra = {}) {
      extra.insert(env.begin(), env.end());
      RunResult r = RunKestrel(args, extra);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_THAT(r.out + r.err, Not(HasSubstr("s3cret")));
      return r;
    };
    const std::string counts = run({"counts", "--store", plain, "--json"}).out;
    EXPECT_EQ(run({"counts", "--store", "demo", "--json"}).out, counts);
    EXPECT_EQ(run({"counts", "--json"}, {{"KESTREL_STORE", "demo"}}).out, counts);
    const RunResult listed = run({"-v", "list", "--store", "demo"});
    EXPECT_THAT(listed.err, HasSubstr("store demo is the named store of " + (t / "stores.ini") + ", line 1: " +
                                      kestrel::store::MaskedLocation(location) + "\n"));
    EXPECT_EQ(listed.out, run({"list", "--store", plain}).out);
    EXPECT_THAT(run({"diff", "demo:30", plain + ":30"}).out, ::testing::StartsWith("equal: demo:30 and "));
    // A store made under a name is made at the name's location, and takes an import.
    EXPECT_THAT(run({"init-store", "fresh", "--shared-from", "demo"}).out,
                HasSubstr("created " + kestrel::store::MaskedLocation(fresh)));
    run({"import", demo.pack, "--store", "fresh", "--registry", demo.registry});
    EXPECT_EQ(DumpStore(fresh).at("rows of qzmap100").size(), 3u);
    // A failure names the store's location, its password masked.
    const RunResult failed = RunKestrel({"export", "--store", "demo", "--profile", "77", "--root", t / "x"}, env);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_THAT(failed.err, Not(HasSubstr("s3cret")));
  });
}

TEST(StoresCommandTest, AFileOfTheNameWinsWithANoteAndABadStoresFileIsNamed) {
  const DemoPack& demo = SharedDemoPack();
  TempFolder t;
  std::filesystem::copy_file(demo.store, t / "demo");
  WriteFile(t / "stores.ini", "demo = postgresql://kestrel:s3cret-pw@/profiles?host=/nonexistent/kestrel-tests\n");
  Variables env{{"KESTREL_STORES", t / "stores.ini"}};
  const std::string counts = RunKestrel({"counts", "--store", demo.store}).out;
  const std::string note = "note: store demo is the file or folder demo here, not the store named so in " +
                           (t / "stores.ini") +
                           ", line 1 (postgresql://kestrel:***@/profiles?host=/nonexistent/kestrel-tests); write "
                           "./demo for the file, or the location for the named store\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"counts", "--store", "demo"}, note},
      {{"-q", "counts", "--store", "demo"}, ""}, {{"counts", "--store", "./demo"}, ""},
  };
  for (const auto& row : rows) {
    const RunResult r = RunKestrel(row.args, env, t.path());
    EXPECT_EQ(std::make_tuple(r.exit_code, r.out, r.err), std::make_tuple(0, counts, row.err));
  }
  // A line the stores file cannot hold fails a command that names a store by
  // a word; a path never reads the stores files.
  WriteFile(t / "stores.ini", "demo = " + demo.store + "\npostgresql://kestrel:s3cret-pw@db/p\n");
  RunResult r = RunKestrel({"counts", "--store", "demo"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error 9180: A line of a stores file is not NAME = LOCATION: " + (t / "stores.ini") +
                       ", line 2: no '=' after the name\n");
  r = RunKestrel({"counts", "--store", demo.store}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace kestrel::testing
