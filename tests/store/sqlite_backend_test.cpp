// What only the SQLite backend does: opening and creating stores by
// location (a file path that opening never creates, a server URI refused
// without its password) and its codes as our numbers.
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

}  // namespace
}  // namespace kestrel::store::sqlite
