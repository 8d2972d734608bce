// What only the SQLite backend does: opening and creating stores by
// location (a file path that opening never creates, a server URI refused
// without its password).
#include <gtest/gtest.h>

#include "base/errors_ours.h"
#include "store/open.h"
#include "support/error_of.h"
#include "support/temp_folder.h"

namespace kestrel::store::sqlite {
namespace {

using kestrel::testing::CaughtFrom;
using kestrel::testing::ErrorOf;
using kestrel::testing::TempFolder;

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
