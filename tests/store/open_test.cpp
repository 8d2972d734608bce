// Opening and creating stores by location: a file path is an SQLite store
// that opening never creates, and a server URI is refused without showing
// its password.
#include "store/open.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/error.h"
#include "base/errors_ours.h"
#include "base/files.h"
#include "support/error_of.h"
#include "support/temp_folder.h"

namespace kestrel::store {
namespace {

using kestrel::testing::CaughtFrom;
using kestrel::testing::ErrorOf;
using kestrel::testing::TempFolder;

TEST(OpenStoreTest, AFilePathIsAStoreThatOpeningNeverCreates) {
  TempFolder dir;
  const std::string missing = dir / "missing.db";
  ComError e = CaughtFrom([&] { Open(missing); });
  EXPECT_EQ(e.number(), 53);
  EXPECT_EQ(e.description(), "File not found: " + missing);
  EXPECT_FALSE(files::FileExists(Env::Default(), missing));

  const std::string path = dir / "store.db";
  auto created = Create(path);
  EXPECT_EQ(created->location(), path);
  EXPECT_EQ(created->dialect(), Dialect::Sqlite);
  created->ExecuteScript("create table qzddi100 (appl text, extn integer);");
  created->Execute("insert into qzddi100 (appl, extn) values ('APB', 1)");
  ComError again = CaughtFrom([&] { Create(path); });
  EXPECT_EQ(again.number(), 58);
  EXPECT_NE(again.description().find(path), std::string::npos) << again.description();

  // An existing store opens, and sees what was written.
  auto opened = Open(path);
  EXPECT_EQ(opened->location(), path);
  EXPECT_EQ(opened->OpenRecordset("select extn from qzddi100")->Fields("EXTN"), Value(int64_t{1}));

  const std::string junk = dir / "junk.db";
  std::ofstream(junk) << "this is a text file, long enough to have a header of some sort\n";
  ComError not_store = CaughtFrom([&] { Open(junk); });
  EXPECT_EQ(not_store.number(), 26);  // SQLite's "file is not a database"
  EXPECT_NE(not_store.description().find(junk), std::string::npos) << not_store.description();
}

TEST(OpenStoreTest, ServerLocationsAreRefusedWithoutTheirPassword) {
  struct Case {
    std::string location;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"postgresql://kestrel:S3cr%40t@db.example.org:5432/profiles",
       "postgresql://kestrel:***@db.example.org:5432/profiles"},
      {"postgres://kestrel:pa:ss@w0rd@db/profiles?sslmode=require", "postgres://kestrel:***@db/profiles?sslmode=require"},
      {"POSTGRESQL://db.example.org/profiles?user=kestrel&password=hunter2&sslmode=require",
       "POSTGRESQL://db.example.org/profiles?user=kestrel&password=***&sslmode=require"},
      {"postgresql://kestrel@db.example.org/profiles", "postgresql://kestrel@db.example.org/profiles"},
      {"postgresql://db.example.org:5432/profiles", "postgresql://db.example.org:5432/profiles"},
  };
  for (const auto& c : cases) {
    for (bool create : {false, true}) {
      ComError e = CaughtFrom([&] { create ? Create(c.location) : Open(c.location); });
      EXPECT_EQ(e.number(), Number(Ours::StoreKindUnsupported)) << c.location;
      EXPECT_EQ(e.description(), "PostgreSQL stores are not supported by this build: " + c.shown) << c.location;
      for (std::string_view secret : {"S3cr", "pa:ss", "hunter2"})
        EXPECT_EQ(e.description().find(secret), std::string::npos) << c.location;
    }
    EXPECT_EQ(MaskedLocation(c.location), c.shown);
  }
  // A file path is shown as it is, and a file named like a scheme is no URI.
  EXPECT_EQ(MaskedLocation("/srv/stores/user:pw@x.db"), "/srv/stores/user:pw@x.db");
  TempFolder dir;
  EXPECT_EQ(ErrorOf([&] { Open(dir / "postgresql:"); }), 53);
}

}  // namespace
}  // namespace kestrel::store
