// What only the SQLite backend does: opening and creating stores by
// location (a file path that opening never creates, a server URI handed to
// the server backend and named without its password), a failure that
// ends the transaction itself, and the page cache of a bulk load.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "kestrel/engine.h"
#include "kestrel/env.h"
#include "kestrel/errors.h"
#include "store/connection.h"
#include "store/open.h"
#include "support/error_of.h"
#include "support/temp_folder.h"

namespace kestrel::store::sqlite {
namespace {

using kestrel::testing::CaughtFrom;
using kestrel::testing::ErrorOf;
using kestrel::testing::TempFolder;

TEST(OpenStoreTest, ServerLocationsAreShownWithoutTheirPassword) {
  const struct { std::string location, shown; bool server; } cases[] = {
      {"postgresql://kestrel:S3cr%40t@db.example.org:5432/profiles", "postgresql://kestrel:***@db.example.org:5432/profiles", true},
      {"postgres://kestrel:pa:ss@w0rd@db/profiles?sslmode=require", "postgres://kestrel:***@db/profiles?sslmode=require", true},
      {"POSTGRESQL://db.example.org/profiles?user=kestrel&password=hunter2&sslmode=require",
       "POSTGRESQL://db.example.org/profiles?user=kestrel&password=***&sslmode=require", true},
      {"postgresql://db/profiles?sslpassword=k3y-pw&PassWord=hunter2#x", "postgresql://db/profiles?sslpassword=***&PassWord=***#x", true},
      {"postgresql://kestrel@db.example.org/profiles", "postgresql://kestrel@db.example.org/profiles", true},
      // The client library's key=value pairs, quoted values with escapes among them.
      {"host=/run/postgresql password=hunter2 dbname=profiles", "host=/run/postgresql password=*** dbname=profiles", true},
      {"  dbname = profiles password = 'hunter 2\\' x'  sslpassword='' user=kestrel",
       "  dbname = profiles password = '***'  sslpassword='***' user=kestrel", true},
      {"host=db password='unterminated hunter2", "host=db password='***", true},
      {"dbname=profiles user=kestrel", "dbname=profiles user=kestrel", true},
      // Paths that only look like one: files, shown as they are.
      {"/srv/stores/user:pw@x.db", "/srv/stores/user:pw@x.db", false},
      {"/srv/stores/password=visible.db", "/srv/stores/password=visible.db", false},
      {"./password=visible.db", "./password=visible.db", false},
      {"2024=profiles.db", "2024=profiles.db", false},
      {"postgresql:", "postgresql:", false},
  };
  for (const auto& [location, shown, server] : cases) {
    EXPECT_EQ(MaskedLocation(location), shown);
    EXPECT_EQ(IsServerLocation(location), server) << location;
    // A file path, however it looks, is a file.
    if (!server) { EXPECT_EQ(ErrorOf([&file = location] { Open(file); }), 53); }
  }
}

// Free texts that quote locations (usage errors, the client library's
// messages): every password goes, anywhere in the text; a file's name stays.
TEST(OpenStoreTest, TextsQuotingLocationsShowNoPassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"The following argument was not expected: host=/x password='hunter 2' dbname=y",
       "The following argument was not expected: host=/x password='***' dbname=y"},
      {"KESTREL_STORE=postgresql://kestrel:hunter2@db/p?sslpassword=k3y\n(postgres://u:hunter2@h)",
       "KESTREL_STORE=postgresql://kestrel:***@db/p?sslpassword=***\n(postgres://u:***@h)"},
      {"\"sslpassword=hunter2\" is refused", "\"sslpassword=*** is refused"},
      {"File not found: /srv/stores/password=visible.db", "File not found: /srv/stores/password=visible.db"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(MaskedText(text), shown);
  // The client library quotes a secret as it read it: percent-decoded from a
  // URI, without the escapes between quotes.
  EXPECT_EQ(WithoutPasswords("the password it's 2 or p@ss was refused", "host=/x password='it\\'s 2' dbname=y"),
            "the password *** or p@ss was refused");
  EXPECT_EQ(WithoutPasswords("the password p@ss was refused", "postgresql:///y?password=p%40ss"),
            "the password *** was refused");
}

// A server URI opens the server backend: where no server answers (a socket
// folder without a server), the refusal names the location, password masked.
TEST(OpenStoreTest, AServerThatDoesNotAnswerIsNamedWithoutThePassword) {
  TempFolder dir;
  const std::pair<std::string, std::string> cases[] = {
      {"postgresql://kestrel:S3cr3t@/profiles?host=" + dir.path(), "postgresql://kestrel:***@/profiles?host=" + dir.path()},
      // Malformed: the client library's own text quotes the faulty part.
      {"postgresql://kestrel:S3cr3t%zz@/profiles?host=" + dir.path(), "postgresql://kestrel:***@/profiles?host=" + dir.path()},
      {"postgresql:///profiles?password=hunter2%zz&host=" + dir.path(), "postgresql:///profiles?password=***&host=" + dir.path()},
      {"postgresql://kestrel:S3cr3t@[::1/profiles", "postgresql://kestrel:***@[::1/profiles"},
      // Key=value pairs open a server store as a URI does.
      {"host=" + dir.path() + " password='S3cr3t x' dbname=profiles", "host=" + dir.path() + " password='***' dbname=profiles"},
      {"host=" + dir.path() + " password='S3cr3t x", "host=" + dir.path() + " password='***"},
  };
  for (const auto& [location, shown] : cases) {
    for (bool create : {false, true}) {
      const ComError e = CaughtFrom([&, &uri = location] { create ? Create(uri) : Open(uri); });
      EXPECT_NE(e.number(), 0) << location;
      EXPECT_TRUE(e.description().ends_with(": " + shown)) << e.description();
      EXPECT_EQ(e.description().find("S3cr3t"), std::string::npos) << e.description();
      EXPECT_EQ(e.description().find("hunter2"), std::string::npos) << e.description();
    }
  }
}

// A file that opens as an SQLite database but holds no profile store is
// refused as such, named, before any statement of ours fails on a table it
// lacks; a store file that is one opens, and a statement's failure names it.
TEST(OpenStoreTest, AnSqliteFileThatIsNoProfileStoreIsRefusedAndNamed) {
  TempFolder dir;
  const std::string plain = dir / "notes.db", profiles = dir / "profiles.db";
  Create(plain)->Execute("create table notes (line text)");
  CreateStore(profiles);
  const ComError e = CaughtFrom([&] { kestrel::Store::Open(plain); });
  EXPECT_EQ(e.number(), Number(Ours::NotAProfileStore));
  EXPECT_EQ(e.description(), "The store is not a profile store (it has no table qzmap100): " + plain);
  EXPECT_EQ(e.place().path, plain);
  EXPECT_EQ(e.place().table, "qzmap100");
  EXPECT_EQ(ErrorOf([&] { kestrel::Store::Open(profiles); }), 0);
  // A statement's failure names the store, and the table it lacks.
  const ComError missing = CaughtFrom([&] { Open(profiles)->Execute("select * from qzmap999"); });
  EXPECT_EQ(missing.place().path, profiles);
  EXPECT_EQ(missing.place().table, "qzmap999");
}

// A number goes in as the column's declared type has SQLite keep it: as its
// text in a text column, as a number where the type names "INT" (which wins
// over "CHAR") or nothing at all.
TEST(InserterTest, ANumberGoesInAsTheColumnsDeclaredTypeKeepsIt) {
  TempFolder dir;
  auto c = Create(dir.path() + "/store.db");
  c->Execute("create table foreign_rates (code varchar(4), level charint, rate)");
  const std::string_view columns[] = {"code", "level", "rate"};
  const Value row[] = {Value(2.5), Value(2.5), Value(2.5)};
  c->Insert("foreign_rates", columns)->Add(row);
  EXPECT_EQ(c->OpenRecordset("select typeof(code), typeof(level), typeof(rate) from foreign_rates")->GetString(-1, ",", ";"),
            "text,real,real;");
}

// A group of waiting rows whose insert ends the transaction (a trigger's
// RAISE(ROLLBACK), as a full disk or an interruption does) leaves nothing
// waiting: its rows went with the transaction, and dropping the inserter
// sends none of them again outside it.
TEST(InserterTest, AFailureThatEndsTheTransactionLeavesNoRowToSendAgain) {
  TempFolder dir;
  auto c = Create(dir.path() + "/store.db");
  c->ExecuteScript(
      "create table held (n integer, t text);"
      "create trigger held_ends before insert on held when new.n = 10"
      " begin select raise(rollback, 'row 10 ends the transaction'); end;");
  c->BeginBatch();
  const std::string_view columns[] = {"n", "t"};
  auto inserter = c->Insert("held", columns);
  const ComError refused = CaughtFrom([&] {
    for (int n = 1; n <= 40; ++n) inserter->Add(std::array{Value(n), Value("row " + std::to_string(n))});
  });
  EXPECT_NE(refused.description().find("row 10 ends the transaction"), std::string::npos) << refused.description();
  EXPECT_FALSE(c->InTransaction());
  EXPECT_EQ(ErrorOf([&] { inserter->Flush(); }), 0);
  inserter.reset();
  EXPECT_EQ(c->OpenRecordset("select count(*) from held")->GetString(-1, "", ""), "0");
}

// A load that commits its own batches changes only the ends of the table and
// its index: it runs with a small cache and gives the connection its own back.
// Inside the caller's transaction the cache is the caller's.
TEST(BulkLoadCacheTest, ALoadCommittingItsBatchesRunsWithASmallCacheAndGivesItBack) {
  TempFolder dir;
  auto c = Create(dir.path() + "/store.db");
  c->ExecuteScript("create table qzddi160 (appl text, doma text, dval text, dsca text);"
                   "create index qzddi160_appl on qzddi160 (appl);");
  const std::string file = dir.path() + "/qzddi160EXB.dat";
  {
    std::ofstream out(file, std::ios::binary);
    for (int n = 1; n <= 50; ++n) out << "EXB\001CURR\001V" << n << "\001Value " << n << "\r\n";
  }
  const auto cache = [&] { return c->OpenRecordset("pragma cache_size")->GetString(-1, "", ""); };
  // The cache during the load, in KiB: at most `most`, at least `least`.
  const struct { bool in_transaction; int least, most; } loads[] = {{false, 64, 1000}, {true, 3000, 3000}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.in_transaction ? "in a transaction" : "alone");
    c->Execute("delete from qzddi160");
    c->Execute("pragma cache_size=-3000");
    if (load.in_transaction) c->Execute("begin");
    std::vector<std::string> seen;
    BulkLoadOptions o;
    o.rows_per_batch = 20;
    o.progress = [&](int64_t) { seen.push_back(cache()); };
    EXPECT_EQ(c->BulkLoad(Env::Default(), "qzddi160", file, o).rows_loaded, 50);
    ASSERT_FALSE(seen.empty());
    for (const std::string& size : seen) {
      EXPECT_GE(-std::stoi(size), load.least) << size;
      EXPECT_LE(-std::stoi(size), load.most) << size;
    }
    EXPECT_EQ(cache(), "-3000");
    if (load.in_transaction) c->Execute("commit");
    EXPECT_EQ(c->OpenRecordset("select count(*) from qzddi160")->GetString(-1, "", ""), "50");
  }
}

}  // namespace
}  // namespace kestrel::store::sqlite
