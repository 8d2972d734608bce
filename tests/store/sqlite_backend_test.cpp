// What only the SQLite backend does: opening and creating stores by
// location (a file path that opening never creates, a server URI handed to
// the server backend and named without its password).
#include <gtest/gtest.h>

#include "base/error.h"
#include "store/open.h"
#include "support/error_of.h"
#include "support/temp_folder.h"

namespace kestrel::store::sqlite {
namespace {

using kestrel::testing::CaughtFrom;
using kestrel::testing::ErrorOf;
using kestrel::testing::TempFolder;

TEST(OpenStoreTest, ServerLocationsAreShownWithoutTheirPassword) {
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
    }
  }
}

// A server URI opens the server backend: where no server answers (a socket
// folder without a server), the refusal names the location, password masked.
TEST(OpenStoreTest, AServerThatDoesNotAnswerIsNamedWithoutThePassword) {
  TempFolder dir;
  const std::pair<std::string, std::string> cases[] = {
      {"postgresql://kestrel:S3cr3t@/profiles?host=" + dir.path(), "postgresql://kestrel:***@/profiles?host=" + dir.path()},
      {"postgres:///profiles?host=" + dir.path() + "&user=kestrel&password=hunter2",
       "postgres:///profiles?host=" + dir.path() + "&user=kestrel&password=***"},
      // Malformed: the client library's own text quotes the faulty part.
      {"postgresql://kestrel:S3cr3t%zz@/profiles?host=" + dir.path(), "postgresql://kestrel:***@/profiles?host=" + dir.path()},
      {"postgresql:///profiles?password=hunter2%zz&host=" + dir.path(), "postgresql:///profiles?password=***&host=" + dir.path()},
      {"postgresql://kestrel:S3cr3t@[::1/profiles", "postgresql://kestrel:***@[::1/profiles"},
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

}  // namespace
}  // namespace kestrel::store::sqlite
