// What only the SQLite backend does: opening and creating stores by
// location (a file path that opening never creates, a server URI refused
// without its password), its codes as our numbers, the table a recordset
// changes as SQLite tells it, the hidden rowid, blobs, and query-only
// connections.
#include <gtest/gtest.h>

#include "base/errors_ours.h"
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

TEST(OpenStoreTest, ServerLocationsAreRefusedWithoutTheirPassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"postgresql://kestrel:S3cr%40t@db.example.org:5432/profiles", "postgresql://kestrel:***@db.example.org:5432/profiles"},
      {"postgres://kestrel:pa:ss@w0rd@db/profiles?sslmode=require", "postgres://kestrel:***@db/profiles?sslmode=require"},
      {"POSTGRESQL://db.example.org/profiles?user=kestrel&password=hunter2&sslmode=require",
       "POSTGRESQL://db.example.org/profiles?user=kestrel&password=***&sslmode=require"},
      {"postgresql://kestrel@db.example.org/profiles", "postgresql://kestrel@db.example.org/profiles"},
      {"/srv/stores/user:pw@x.db", "/srv/stores/user:pw@x.db"},
      {"postgresql:", "postgresql:"},
  };
  for (const auto& [location, shown] : cases) {
    EXPECT_EQ(MaskedLocation(location), shown);
    if (location.find("://") == std::string::npos) {
      EXPECT_EQ(ErrorOf([&] { Open(location); }), 53);  // a file path, however it looks, is a file
      continue;
    }
    for (bool create : {false, true}) {
      const ComError e = CaughtFrom([&] { create ? Create(location) : Open(location); });
      EXPECT_EQ(e.number(), Number(Ours::StoreKindUnsupported)) << location;
      EXPECT_EQ(e.description(), "PostgreSQL stores are not supported by this build: " + shown) << location;
    }
  }
}

// The table a recordset adds rows to is the one its rows come from, as SQLite
// tells it: joined tables it reads nothing from count too, sub-selects do not.
// A table without rowid is read whole but its rows are not changed; texts put
// into binary columns are blobs; a query-only connection may not bulk load.
TEST(SqliteBackendTest, TablesRowidsBlobsAndQueryOnlyConnections) {
  TempFolder dir;
  auto c = store::Create(dir / "store.db");
  c->ExecuteScript("create table qzmap120 (mprf integer, vers text);"
                   "create table qzusr100 (usrn blob, dsca text);"
                   "create table keyed (k text primary key, v text) without rowid;"
                   "insert into keyed values ('a', '1'), ('b', '2');");
  const std::pair<std::string, std::string> cases[] = {
      {"  SELECT *FROM qzmap120 where mprf = 77", "qzmap120"},
      {"select mprf, vers from QZMAP120", "qzmap120"},
      {"select count(*) from qzmap120", "qzmap120"},
      {"select * from qzmap120 where mprf in (select length(dsca) from qzusr100)", "qzmap120"},
      {"select mprf, dsca from qzmap120 join qzusr100 on mprf = length(dsca)", ""},
      {"select 1, 'x'", ""},
  };
  for (const auto& [select, table] : cases)
    EXPECT_EQ(c->OpenRecordset(select)->TargetTable(), table) << select;
  EXPECT_EQ(c->OpenRecordset("select * from keyed order by k")->GetString(-1, "=", ";"), "a=1;b=2;");
  auto keyed = c->OpenRecordset("select * from keyed where k = 'a'");
  keyed->Put("v", Value("9"));
  EXPECT_EQ(ErrorOf([&] { keyed->Update(); }), Number(Ours::RowsNotChangeable));
  auto users = c->OpenRecordset("select * from qzusr100 where 1=2");
  users->AddNew();
  users->Put("usrn", "jmartin");
  users->Put("dsca", "jmartin");
  users->Update();
  EXPECT_EQ(c->OpenRecordset("select typeof(usrn), typeof(dsca) from qzusr100")->GetString(-1, ",", ";"),
            "blob,text;");
  EXPECT_TRUE(c->CanBulkLoad());
  c->Execute("pragma query_only=1");
  EXPECT_FALSE(c->CanBulkLoad());
}

}  // namespace
}  // namespace kestrel::store::sqlite
