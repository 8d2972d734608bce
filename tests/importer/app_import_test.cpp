// The application data import's batch path where the round trips do not
// look: the exact text of the file of `bcp` lines, values a line cannot carry,
// running the lines without a shell, and our `bcp`'s options on either store.
#include "importer/app_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/errors_ours.h"
#include "importer/batch_runner.h"
#include "import_fixture.h"
#include "store/backends.h"
#include "support/error_of.h"
#include "support/run_kestrel.h"

namespace kestrel::testing {
namespace {

using namespace kestrel::importer;

const std::string S(1, '\x01');
// Everything a shell would act on, and a blank: the runner must pass it as it is.
const std::string kPassword = "pa$HOME `id` x$(id)";
const std::vector<std::string> kTables = {"qzddi100", "qzddi101", "qzddi140", "qzddi150", "qzddi160", "qzddi200",
                                          "qzddi220", "qzddi230", "qzlgy115", "qzlgy140", "qzlgy141", "qzlgy150"};

class AppImportTest : public ImportFixture {
 protected:
  // A pack of the base application LGA, and the code table under its own name.
  void SetUp() override {
    ImportFixture::SetUp();
    WriteFile(pack_ + "/qzddi100LGA.dat", RowLines({{"LGA", "General ledger", "4.2", "2026-01-02 10:11:12", "0"}}));
    WriteFile(pack_ + "/Qzlgy115.dat", RowLines({{"CUR", "Currency", "EUR", "978"}}));
    Renew("app");
    std::filesystem::create_directories(work_);
    CopyApplicationDataFiles(Env::Default(), pack_, {"qzddi100LGA.dat"}, work_, "LGA");
  }
  // s_ on a new store `name`, reading the pack, with the values the batch lines carry.
  void Renew(const std::string& name) {
    Fresh(name);
    s_->o.Path = pack_;
    s_->o.DatabaseName = (*store_)->location(), s_->o.DatabaseServer = "local";
    s_->o.DatabaseUser = "kestrel", s_->o.DatabasePassword = kPassword;
    s_->r.Plan = MakePlan({{10, 10}});
    s_->env.SetVariable("KESTREL_BCP", RecordingBcp());
  }
  bool LoadBatch() {
    return Recorded([&] { LoadDDITablesEx(s_->o, s_->cx, s_->r.Plan, "LGA", work_); });
  }

  // A stand-in for `bcp` that keeps the batch file's bytes and notes each run's table.
  std::string RecordingBcp() const {
    const std::string script = t_ / "fake-bcp";
    WriteFile(script, "#!/bin/sh\ncp \"$(dirname \"$3\")/LGA.Bat\" '" + t_.path() + "/batch.copy'\n"
                      "echo \"$1\" >> '" + t_.path() + "/runs'\n");
    ::chmod(script.c_str(), 0700);
    return script;
  }

  std::string pack_ = t_ / "pack", work_ = t_ / "work";
};

TEST_F(AppImportTest, TheBatchFileHoldsOneLinePerTableAndOnlyLinesWithADataFileRun) {
  // The store's own location, here a server's URI with its password, is in no line.
  s_->o.DatabaseName = "postgresql://kestrel:s3cret-pw@db.example.com/profiles";
  ASSERT_TRUE(LoadBatch()) << s_->r.Error.text();
  // The lines load a staging store beside the data files, never the store; the code table has none.
  const std::string staging = work_ + "/LGA.staging";
  std::string expected;
  for (const auto& table : kTables)
    if (table != "qzlgy115")
      expected += "bcp " + staging + ".." + table + " in \"" + work_ + "/" + table + "LGA.dat\" -c -m 1 -b 1000 -C RAW -t \"" +
                  S + "\" -S local -U \"kestrel\" -P \"" + kPassword + "\"\r\n";
  EXPECT_EQ(ReadFile(t_ / "batch.copy"), expected);
  EXPECT_EQ(ReadFile(t_ / "runs"), staging + "..qzddi100\n");
}

TEST_F(AppImportTest, ValuesABatchLineCannotCarryAreRefusedBeforeAnythingRuns) {
  using Field = std::string ImportOptions::*;
  const std::vector<std::tuple<Field, std::string, std::string>> rows = {
      {&ImportOptions::DatabasePassword, "pa\"ss", "the password holds a double quote"},
      {&ImportOptions::DatabaseServer, "two words", "the server \"two words\" holds a blank"},
      {&ImportOptions::DatabaseName, t_ / "my store.db", "my store.db\" holds a blank"},
      {&ImportOptions::DatabaseName, "postgresql://kestrel:pa\"ss@db.example.com/profiles",
       "the store \"postgresql://kestrel:***@db.example.com/profiles\" holds"},
      {&ImportOptions::DatabasePassword, "a\r\nbcp x", "the password holds"},
      {nullptr, "", "the application"}};
  for (size_t k = 0; k < rows.size(); ++k) {
    const auto& [field, value, says] = rows[k];
    Renew("refuse-" + std::to_string(k));
    if (field) s_->o.*field = value;
    else s_->r.Plan.Entries[0].target.target_application = "E\"X";
    EXPECT_FALSE(LoadBatch());
    EXPECT_EQ(s_->r.Error.number(), Number(Ours::UnsafeBatchValue)) << says;
    EXPECT_NE(s_->r.Error.text().find(says), std::string::npos) << s_->r.Error.text();
    EXPECT_EQ(s_->r.Error.text().find("pa\"ss"), std::string::npos);  // never shows the password
  }
  Renew("accepted");
  EXPECT_NO_THROW(CheckBatchLineValues(s_->o, s_->cx, s_->r.Plan));
  EXPECT_FALSE(files::FileExists(Env::Default(), t_ / "runs"));
}

// A full disk under the import folder is the folder's fault: the file and
// the cause are named (not the store's, nor the pack's), nothing is loaded
// from a copy cut short, and the folder goes.
TEST_F(AppImportTest, AFullDiskInTheImportFolderNamesTheFolderAndItsFile) {
  const std::string tmp = install_ + "/LumoStudio/tmp", config = install_ + "/LumoStudio/bin/LumoConfig.ini";
  const size_t copy = std::filesystem::file_size(pack_ + "/qzddi100LGA.dat");
  const struct {
    std::string name;
    size_t room;
    bool batch, recode;
    std::string file;
  } kRows[] = {
      {"the copy of a data file", 3, false, false, "/qzddi100LGA.dat"},
      {"the copy re-coded for another code", copy + 3, false, true, "/qzddi100LGX.dat"},
      {"the batch file", copy + 3, true, false, "/LGA.Bat"},
  };
  std::filesystem::create_directories(install_ + "/LumoStudio/bin");
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    Renew("full-" + std::to_string(row.room) + (row.batch ? "b" : "d"));
    if (row.recode) s_->r.Plan.Entries[0].target.source_application = "LGX";
    if (row.batch)
      WriteFile(config, "[Settings]\nIIS=5\n");
    else
      std::filesystem::remove(config);
    s_->env.FillDiskAfter(row.room, tmp + "/ImportAt");
    s_->r.Manifest.files = {"qzddi100LGA.dat"};
    EXPECT_FALSE(Recorded([&] { ImportApplicationsFromLogicPack(PlannedPackOf(s_->o, s_->r), s_->cx); }));
    EXPECT_EQ(s_->r.Error.number(), Number(Ours::WorkFolderWriteFailed));
    const std::string& text = s_->r.Error.text();
    EXPECT_TRUE(text.starts_with("The import's working folder could not be written: " + tmp + "/ImportAt")) << text;
    EXPECT_NE(text.find(row.file + ": error " + std::to_string(ENOSPC) + ": No space left on device"),
              std::string::npos) << text;
    EXPECT_EQ((*store_).Count("select count(*) from qzddi100"), 0);
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
      EXPECT_FALSE(entry.path().filename().string().starts_with("ImportAt")) << entry.path();
  }
  std::filesystem::remove(config);
}

TEST(BatchRunnerTest, LinesSplitAtBlanksWithQuotesGroupingAndNothingElseInterpreted) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"bcp s.db..qzddi100 in \"/t/my dir/q.dat\" -t \"\x01\" -U \"\" -P \"a $b `c`\"\r",
       {"bcp", "s.db..qzddi100", "in", "/t/my dir/q.dat", "-t", "\x01", "-U", "", "-P", "a $b `c`"}},
      {"  a   b\\ c  'd e'  ", {"a", "b\\", "c", "'d", "e'"}},
      {"ab\"c d\"e \"\"\"\"", {"abc de", ""}}, {"x\ty", {"x\ty"}}, {"\r", {}}, {"   ", {}}};
  for (const auto& [line, words] : rows) EXPECT_EQ(SplitBatchLine(line), words) << line;
}

TEST(BatchRunnerTest, OnlyBcpLinesRunAndTheProgramComesFromTheEnvElseBesideOurs) {
  TempFolder t;
  FaultEnv env;
  EXPECT_EQ(BulkCopyProgram(env), std::string(KESTREL_BIN_DIR) + "/bcp");
  env.SetVariable("KESTREL_BCP", "/opt/tools/bcp");
  EXPECT_EQ(BulkCopyProgram(env), "/opt/tools/bcp");
  WriteFile(t / "x.Bat", "\r\nrm -rf " + t.path() + " in " + (t / "x.Bat") + "\r\n");
  const ComError other = CaughtFrom([&] { RunBatchFile(env, t / "x.Bat", "/bin/true"); });
  EXPECT_EQ(other.number(), Number(Ours::BulkLoadFailed));
  EXPECT_NE(other.description().find("line 2 of " + (t / "x.Bat") + " does not run bcp"), std::string::npos);
  WriteFile(t / "y.Bat", "bcp s..t in " + (t / "x.Bat") + "\r\n");
  const ComError missing = CaughtFrom([&] { RunBatchFile(env, t / "y.Bat", "/opt/tools/bcp"); });
  EXPECT_EQ(missing.number(), 53);
  EXPECT_EQ(missing.description(), "File not found: /opt/tools/bcp");
  const ComError failed = CaughtFrom([&] { RunBatchFile(env, t / "y.Bat", "/bin/false"); });
  EXPECT_EQ(failed.description(),
            "A bulk-load line failed: line 1 of " + (t / "y.Bat") + " (table t of s) exited with status 1");
  // What the failing line said is kept, without its line ends.
  WriteFile(t / "says", "#!/bin/sh\nprintf 'Error = [table t] refused row 7\\r\\n\\n'\nexit 3\n");
  ::chmod((t / "says").c_str(), 0700);
  const ComError said = CaughtFrom([&] { RunBatchFile(env, t / "y.Bat", t / "says"); });
  EXPECT_TRUE(said.description().ends_with("Error = [table t] refused row 7")) << said.description();
}

// Our `bcp` on every store backend: a server store is named by its URI
// before the "..", and loads through the same loader as a store file.
class BcpProgramTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override {
    if (const std::string why = GetParam().unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(BcpProgramTest, TakesExactlyTheOptionsOfTheBatchLines) {
  TempFolder t;
  const std::string bcp = std::string(KESTREL_BIN_DIR) + "/bcp";
  const std::string location = GetParam().location(t.path());
  StoreBuilder store = StoreBuilder::Empty(location);
  WriteFile(t / "d.dat", RowLines({{"EXB", "CURR", "EUR", "Euro"}, {"EXB", "CURR", "USD", ""}}));
  const std::vector<std::string> good = {location + "..qzddi160", "in", t / "d.dat", "-c", "-m", "1", "-b", "1000",
                                         "-C", "RAW", "-t", S, "-S", "local", "-U", "", "-P", kPassword};
  // Each row replaces the option at `at` and its value; `at` 0 names a store that does not exist.
  const std::string unreachable = "postgresql://kestrel:s3cret-pw@/profiles?host=/nonexistent/kestrel-tests";
  const std::vector<std::tuple<size_t, std::vector<std::string>, int, std::string>> rows = {
      {16, {"-P", kPassword}, 0, "2 rows copied.\n"}, {16, {"-e", "errors.txt"}, 2, "unknown argument \"-e\""},
      {16, {"-P"}, 2, "-P needs a value"},
      {10, {"-t", ","}, 2, "-t: fields are separated by character 1 only"},
      {0, {t / "none.db..qzddi160", "in"}, 1, "bcp: error 53: File not found: " + (t / "none.db")},
      // A server store's password is never shown.
      {0, {unreachable + "..qzddi160", "in"}, 1, ": postgresql://kestrel:***@/profiles?host=/nonexistent/kestrel-tests\n"},
      {0, {unreachable, "in"}, 2, "\"postgresql://kestrel:***@/profiles?host=/nonexistent/kestrel-tests\" is not"},
      // The store and the table are both needed.
      {0, {"..qzddi160", "in"}, 2, "\"..qzddi160\" is not STORE..TABLE"},
      {0, {"s.db..", "in"}, 2, "\"s.db..\" is not STORE..TABLE"}, {0, {location, "in"}, 2, "\" is not STORE..TABLE"}};
  for (const auto& [at, replacement, exit_code, says] : rows) {
    std::vector<std::string> args(good.begin(), good.begin() + static_cast<long>(at));
    args.insert(args.end(), replacement.begin(), replacement.end());
    args.insert(args.end(), good.begin() + static_cast<long>(at) + 2, good.end());
    auto r = RunProgram(bcp, args);
    EXPECT_EQ(r.exit_code, exit_code) << says;
    EXPECT_NE((exit_code ? r.err : r.out).find(says), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos) << r.err;
  }
  EXPECT_EQ(store.Rows("select appl, domn, dval, dsca from qzddi160"),
            (std::vector<std::vector<std::string>>{{"EXB", "CURR", "EUR", "Euro"}, {"EXB", "CURR", "USD", "NULL"}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, BcpProgramTest, ::testing::ValuesIn(AllStoreBackends()), BackendName);

// bcp loads a store file on its own and hands a server store over to the
// kestrel program beside it; where there is none, it says which it looked for.
TEST(BcpAloneTest, LoadsAStoreFileAndNamesTheProgramAServerStoreNeeds) {
  TempFolder t;
  const std::string folder = t / "tools", bcp = folder + "/bcp";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  WriteFile(bcp, ReadFile(std::string(KESTREL_BIN_DIR) + "/bcp"));
  ASSERT_EQ(::chmod(bcp.c_str(), 0755), 0);
  StoreBuilder store = StoreBuilder::Empty(t / "s.db");
  WriteFile(t / "d.dat", RowLines({{"EXB", "CURR", "EUR", "Euro"}}));
  const auto load_into = [&](const std::string& location) {
    return RunProgram(bcp, {location + "..qzddi160", "in", t / "d.dat", "-c", "-m", "1", "-b", "10", "-C", "RAW", "-t",
                            S, "-S", "local", "-U", "u", "-P", kPassword});
  };
  const RunResult file = load_into(t / "s.db");
  EXPECT_EQ(file.exit_code, 0) << file.err;
  EXPECT_EQ(file.out, "1 rows copied.\n");
  const RunResult server = load_into("postgresql://kestrel:s3cret-pw@/profiles?host=/nonexistent/kestrel-tests");
  EXPECT_EQ(server.exit_code, 1);
  EXPECT_EQ(server.err, "bcp: error 53: File not found: " + folder +
                            "/kestrel (a store on a server is loaded by the kestrel program beside bcp)\n");
  EXPECT_EQ(server.out, "");
  EXPECT_EQ(store.Rows("select appl, dval from qzddi160"), (std::vector<std::vector<std::string>>{{"EXB", "EUR"}}));
}

// The import's working folder is named by the second it starts in; an
// import of the same second has taken that name, or the name cannot be made
// at all. The log names each folder tried.
using ImportFolderTest = ImportFixture;

TEST_F(ImportFolderTest, ANameTakenInTheSameSecondGetsTheNextNumberAndAnyOtherFailureStopsAtOnce) {
  s_->env.FixTime(DateTime{2026, 12, 6, 6, 18, 52});
  const std::string temp = install_ + "/LumoStudio/tmp", base = temp + "/ImportAt061226061852";
  s_->cx.ImportLogPath = t_ / "import.log";
  const auto tried = [&] {
    std::vector<std::string> folders;
    for (const std::string& line : Log(s_->cx.ImportLogPath))
      if (line.starts_with(" Before Creating folder: ")) folders.push_back(line.substr(25));
    std::filesystem::remove(s_->cx.ImportLogPath);
    return folders;
  };
  // The folders imports of that second took before, and the one made.
  const std::pair<std::vector<std::string>, std::string> kRows[] = {{{}, base}, {{base, base + "-2"}, base + "-3"}};
  for (const auto& [taken, made] : kRows) {
    SCOPED_TRACE(made);
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(temp);
    for (const std::string& folder : taken) std::filesystem::create_directories(folder);
    EXPECT_EQ(CreateImportFolder(s_->cx), made);
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_EQ(tried(), std::vector<std::string>(2, made));  // logged before and after it is made
  }
  // A file where the temporary folder should be: nothing can be made, and no other name is tried.
  std::filesystem::remove_all(temp);
  WriteFile(temp, "not a folder\n");
  EXPECT_NE(ErrorOf([&] { CreateImportFolder(s_->cx); }), rt::FileAlreadyExists);
  EXPECT_EQ(tried(), std::vector<std::string>{base});
}

}  // namespace
}  // namespace kestrel::testing
