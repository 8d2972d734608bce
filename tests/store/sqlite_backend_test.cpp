// What only the SQLite backend does: opening and creating stores by
// location (a file path that opening never creates, a server URI refused
// without its password), its codes as our numbers, statements compiled once
// and found again in its cache, the table a recordset changes as SQLite
// tells it, the hidden rowid, blobs, and query-only connections.
#include "store/sqlite/connection.h"

#include <gtest/gtest.h>

#include "base/errors_ours.h"
#include "base/files.h"
#include "store/open.h"
#include "store/sqlite/store_error.h"
#include "support/error_of.h"
#include "support/temp_folder.h"

namespace kestrel::store::sqlite {
namespace {

using kestrel::testing::CaughtFrom;
using kestrel::testing::ErrorOf;
using kestrel::testing::TempFolder;

TEST(StoreErrorTest, EveryCodeKeepsItsMeaning) {
  const struct {
    int code;
    std::string message;
    int32_t number;
    std::string description;
    bool busy;
  } rows[] = {{5, "database is locked", 9031, "The store is locked by another program: database is locked", true},
              {517, "database is locked", 9031, "The store is locked by another program: database is locked", true},
              {6, "database table is locked", 9003, "The profile store refused the statement: database table is locked (SQLite code 6)", false},
              {13, "database or disk is full", 9003, "The profile store refused the statement: database or disk is full (SQLite code 13)", false},
              {2067, "UNIQUE constraint failed: qzmap100.mprf", 2067, "UNIQUE constraint failed: qzmap100.mprf", false}};
  for (const auto& row : rows) {
    const ComError e = StoreError(row.code, row.message);
    EXPECT_EQ(std::to_string(e.number()) + " " + e.description(), std::to_string(row.number) + " " + row.description);
    EXPECT_EQ(IsStoreBusy(e), row.busy) << row.code;
  }
}

TEST(OpenStoreTest, AFilePathIsAStoreThatOpeningNeverCreates) {
  TempFolder dir;
  const ComError missing = CaughtFrom([&] { Open(dir / "missing.db"); });
  EXPECT_EQ(std::to_string(missing.number()) + " " + missing.description(), "53 File not found: " + dir / "missing.db");
  EXPECT_FALSE(files::FileExists(Env::Default(), dir / "missing.db"));
  auto created = Create(dir / "store.db");
  EXPECT_EQ(created->location(), dir / "store.db");
  EXPECT_EQ(created->dialect(), Dialect::Sqlite);
  created->ExecuteScript("create table qzddi100 (appl text, extn integer); insert into qzddi100 values ('APB', 1);");
  const ComError again = CaughtFrom([&] { Create(dir / "store.db"); });
  EXPECT_EQ(again.number(), 58);
  EXPECT_NE(again.description().find(dir / "store.db"), std::string::npos) << again.description();
  EXPECT_EQ(Open(dir / "store.db")->OpenRecordset("select extn from qzddi100")->Fields("EXTN"), Value(int64_t{1}));
  kestrel::testing::WriteFile(dir / "junk.db", "this is a text file, long enough to have a header of some sort\n");
  const ComError junk = CaughtFrom([&] { Open(dir / "junk.db"); });
  EXPECT_EQ(junk.number(), 26);  // "file is not a database"
  EXPECT_NE(junk.description().find(dir / "junk.db"), std::string::npos) << junk.description();
  EXPECT_EQ(ErrorOf([&] { Open(dir / "postgresql:"); }), 53);  // a file named like a scheme is no URI
}

TEST(OpenStoreTest, ServerLocationsAreShownWithoutTheirPassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"postgresql://kestrel:S3cr%40t@db.example.org:5432/profiles", "postgresql://kestrel:***@db.example.org:5432/profiles"},
      {"postgres://kestrel:pa:ss@w0rd@db/profiles?sslmode=require", "postgres://kestrel:***@db/profiles?sslmode=require"},
      {"POSTGRESQL://db.example.org/profiles?user=kestrel&password=hunter2&sslmode=require",
       "POSTGRESQL://db.example.org/profiles?user=kestrel&password=***&sslmode=require"},
      {"postgresql://kestrel@db.example.org/profiles", "postgresql://kestrel@db.example.org/profiles"},
      {"/srv/stores/user:pw@x.db", "/srv/stores/user:pw@x.db"},
  };
  for (const auto& [location, shown] : cases) EXPECT_EQ(MaskedLocation(location), shown);
}

// A server URI opens the server backend: where no server answers (a socket
// folder without a server), the refusal names the location, password masked.
TEST(OpenStoreTest, AServerThatDoesNotAnswerIsNamedWithoutThePassword) {
  TempFolder dir;
  const std::pair<std::string, std::string> cases[] = {
      {"postgresql://kestrel:S3cr3t@/profiles?host=" + dir.path(), "postgresql://kestrel:***@/profiles?host=" + dir.path()},
      {"postgres:///profiles?host=" + dir.path() + "&user=kestrel&password=hunter2",
       "postgres:///profiles?host=" + dir.path() + "&user=kestrel&password=***"},
  };
  for (const auto& [location, shown] : cases) {
    for (bool create : {false, true}) {
      const ComError e = CaughtFrom([&] { create ? Create(location) : Open(location); });
      EXPECT_NE(e.number(), 0) << location;
      EXPECT_TRUE(e.description().ends_with(": " + shown)) << e.description();
      EXPECT_EQ(e.description().find("S3cr3t"), std::string::npos) << e.description();
      EXPECT_EQ(e.description().find("hunter2"), std::string::npos) << e.description();
    }
  }
}

class SqliteBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = store::Create(dir_ / "store.db");
    c_->ExecuteScript(
        "create table qzmap120 (mprf integer, vers text, rele text, comt text);"
        "create table qzusr100 (usrn blob, dsca text);");
  }
  size_t Compiled() const { return dynamic_cast<const SqliteConnection&>(*c_).CompiledStatements(); }

  TempFolder dir_;
  std::shared_ptr<Connection> c_;
};

TEST_F(SqliteBackendTest, StatementsAreCompiledOnceAndHandedOutAgain) {
  const std::string insert = "insert into qzmap120 (mprf) values (?)";
  { c_->Prepare(insert)->Run(); }
  const size_t after_first = Compiled();
  {
    auto s = c_->Prepare(insert);
    EXPECT_EQ(Compiled(), after_first) << "the released statement is handed out again";
    auto t = c_->Prepare(insert);  // a second holder at once gets its own
    EXPECT_EQ(Compiled(), after_first + 1);
  }
  const std::string select = "select mprf from qzmap120 where vers = ? or mprf = ?";
  auto a = c_->OpenRecordset(Query{select, {Value("X40"), Value(8)}});
  const size_t with_one = Compiled();
  auto b = c_->OpenRecordset(Query{select, {Value("X41"), Value(0)}});
  EXPECT_EQ(Compiled(), with_one + 1);
  a.reset();
  b.reset();
  for (const char* vers : {"X40", "X41", "X42"}) c_->OpenRecordset(Query{select, {Value(vers), Value(0)}});
  EXPECT_EQ(Compiled(), with_one + 1) << "other values, same statements: nothing new is compiled";
}

// The table a recordset adds rows to is the one its rows come from, as SQLite
// tells it: joined tables it reads nothing from count too, sub-selects do not.
TEST_F(SqliteBackendTest, TheTableOfARecordsetIsTheOneItsRowsComeFrom) {
  const std::pair<std::string, std::string> cases[] = {
      {"  SELECT *FROM qzmap120 where mprf = 77", "qzmap120"},
      {"select mprf, vers from QZMAP120", "qzmap120"},
      {"select count(*) from qzmap120", "qzmap120"},
      {"select * from qzmap120 where mprf in (select length(dsca) from qzusr100)", "qzmap120"},
      {"select mprf, dsca from qzmap120 join qzusr100 on mprf = length(dsca)", ""},
      {"select 1, 'x'", ""},
  };
  for (const auto& [select, table] : cases) EXPECT_EQ(c_->OpenRecordset(select)->TargetTable(), table) << select;
  // Texts put into binary columns are blobs.
  auto users = c_->OpenRecordset("select * from qzusr100 where 1=2");
  users->AddNew();
  users->Put("usrn", "jmartin");
  users->Put("dsca", "jmartin");
  users->Update();
  EXPECT_EQ(c_->OpenRecordset("select typeof(usrn), typeof(dsca) from qzusr100")->GetString(-1, ",", ";"), "blob,text;");
  // A query-only connection may not bulk load.
  EXPECT_TRUE(c_->CanBulkLoad());
  c_->Execute("pragma query_only=1");
  EXPECT_FALSE(c_->CanBulkLoad());
}

TEST_F(SqliteBackendTest, ARowidIsFetchedWhereTheTableHasOne) {
  c_->ExecuteScript("create table keyed (k text primary key, v text) without rowid;"
                    "insert into keyed values ('a', '1'), ('b', '2');");
  auto all = c_->OpenRecordset("select * from keyed order by k");
  ASSERT_EQ(all->FieldCount(), 2);
  EXPECT_EQ(all->GetString(-1, "=", ";"), "a=1;b=2;");
  auto rs = c_->OpenRecordset("select * from keyed where k = 'a'");
  rs->Put("v", Value("9"));
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), Number(Ours::RowsNotChangeable));
  // A select that failed because its table was missing works once the table exists.
  const std::string select = "select * from later where k = 'a'";
  EXPECT_EQ(ErrorOf([&] { c_->OpenRecordset(select); }), 1);
  c_->ExecuteScript("create table later (k text, v text); insert into later values ('a', '1');");
  {
    auto later = c_->OpenRecordset(select);
    later->Put("v", Value("2"));
    later->Update();
  }
  EXPECT_EQ(c_->OpenRecordset("select v from later")->Fields(0), Value("2"));
}

}  // namespace
}  // namespace kestrel::store::sqlite
