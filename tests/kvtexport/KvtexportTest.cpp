// kvtexport on a recording that the test makes with the real writer (its times then set to
// whole seconds, so that the expected texts are exact), and on files that are not recordings.

#include "ExportRun.h"
#include "kvtexport/ExportCommand.h"
#include "recording/RecordingWriter.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Makes one small recording for the whole suite and compares the text, messages and exit codes
// that kvtexport gives for it with exact expected values. The suite setup writes six values
// through RecordingWriter and then sets their times with SQL. The tests read that file and put
// altered copies, other input files and outputs beside it in one temporary directory. Most runs
// stay inside the test process, while the last test starts the built program through the shell.
// The recording is shared by the tests, so one that needs a different recording has to alter a
// copy.
void execute(const std::string& path, const char* sql)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(database);
    sqlite3_close(database);
}

class KvtexportTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "kvtexport-XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
        recording_ = (directory_ / "drive.kvtrec").string();
        RecordingWriter writer;
        ASSERT_TRUE(writer.start(recording_, SessionFacts{}));
        writer.appendValue("RxLev", -1, "10");              // 1 s
        writer.appendValue("NC_RxLev", 0, "a,b");           // 1 s
        writer.appendValue("RxLev", -1, "11");              // 2 s
        writer.appendValue("NC_RxLev", 1, "q\"x");          // 3 s
        writer.appendValue("RxLev", -1, "12");              // 4 s
        writer.appendValue("Name", -1, "\xC3\xBC\x01\xFF"); // 4 s: UTF-8, a control byte, a stray byte
        // The writer has to be done with the file before SQL changes it, and a failure it met on
        // the way shows only in hasFailed().
        writer.stop();
        ASSERT_FALSE(writer.hasFailed()) << writer.failure();
        // The times are matched by seq, which counts the appended values from 1. The third value
        // gets 2000000 us and is exported as 2.000000; ELSE covers the fifth and sixth, which
        // share 4 s. A value added above needs its own WHEN here, or it lands at 4 s too.
        execute(recording_, "UPDATE value SET t_us = CASE seq WHEN 1 THEN 1000000 WHEN 2 THEN 1000000 "
                            "WHEN 3 THEN 2000000 WHEN 4 THEN 3000000 ELSE 4000000 END");
    }
    static void TearDownTestSuite() { fs::remove_all(directory_); }

    using Result = ExportResult;
    static Result run(const std::vector<std::string>& arguments) { return runExport(arguments); }
    // Gives a test its own file to damage or relabel, so that the shared recording stays as the
    // other tests expect it.
    static std::string copyOfRecording(const std::string& name)
    {
        const std::string copy = (directory_ / name).string();
        fs::copy_file(recording_, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // Static because the suite setup runs once, before the first test, while each test gets a
    // fixture object of its own.
    static inline fs::path directory_;
    static inline std::string recording_;
};

// Rows follow delivery order, and a scalar item has index -1. A field is quoted when it holds a
// comma or a quote, and a quote inside is doubled: q"x becomes "q""x". The control byte and the
// stray byte pass through unchanged.
TEST_F(KvtexportTest, longCsvHasOneRowPerDeliveryWithQuotedFields)
{
    const Result result = run({recording_});
    EXPECT_EQ(result.code, 0) << result.errors;
    EXPECT_EQ(result.out, "time,item,index,value\n"
                          "1.000000,RxLev,-1,10\n"
                          "1.000000,NC_RxLev,0,\"a,b\"\n"
                          "2.000000,RxLev,-1,11\n"
                          "3.000000,NC_RxLev,1,\"q\"\"x\"\n"
                          "4.000000,RxLev,-1,12\n"
                          "4.000000,Name,-1,\xC3\xBC\x01\xFF\n");
}

// Wide format has a row per distinct time, not per delivery: six deliveries at four times give
// four rows. A cell stays empty until its column has had a value, as Name does before 4 s.
TEST_F(KvtexportTest, wideCsvCarriesTheLastValueForwardAlsoFromBeforeTheRange)
{
    Result result = run({"--format", "wide", recording_});
    EXPECT_EQ(result.code, 0) << result.errors;
    EXPECT_EQ(result.out, "time,NC_RxLev[0],NC_RxLev[1],Name,RxLev\n"
                          "1.000000,\"a,b\",,,10\n"
                          "2.000000,\"a,b\",,,11\n"
                          "3.000000,\"a,b\",\"q\"\"x\",,11\n"
                          "4.000000,\"a,b\",\"q\"\"x\",\xC3\xBC\x01\xFF,12\n");

    // The row at 3 s shows RxLev as 11, delivered at 2 s and so before --from. The range start
    // itself makes no row, and the columns keep the order of the full table, not that of --items.
    result = run({"--format", "wide", "--items", "RxLev,NC_RxLev[1]", "--from", "2.5", recording_});
    EXPECT_EQ(result.code, 0) << result.errors;
    EXPECT_EQ(result.out, "time,NC_RxLev[1],RxLev\n"
                          "3.000000,\"q\"\"x\",11\n"
                          "4.000000,\"q\"\"x\",12\n");
}

TEST_F(KvtexportTest, jsonLinesEscapeWhatJsonCannotHoldAsItIs)
{
    const Result result = run({"--format", "jsonl", "--items", "NC_RxLev,Name", recording_});
    EXPECT_EQ(result.code, 0) << result.errors;
    EXPECT_EQ(
        result.out,
        "{\"t_us\":1000000,\"time\":1.000000,\"item\":\"NC_RxLev\",\"index\":0,\"full_name\":\"NC_RxLev[0]\","
        "\"value\":\"a,b\"}\n"
        "{\"t_us\":3000000,\"time\":3.000000,\"item\":\"NC_RxLev\",\"index\":1,\"full_name\":\"NC_RxLev[1]\","
        "\"value\":\"q\\\"x\"}\n"
        "{\"t_us\":4000000,\"time\":4.000000,\"item\":\"Name\",\"index\":-1,\"full_name\":\"Name\","
        "\"value\":\"\xC3\xBC\\u0001\\u00ff\"}\n");
}

TEST_F(KvtexportTest, itemFilterAndTimeRangeSelectRows)
{
    // Needs at least two options per case, because the failure message prints the first two.
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> rows; // after the header
    };
    // Both ends of the range are inclusive: --from 2 --to 3 keeps the rows at exactly 2 s and 3 s.
    // An unknown item or a range after the last value is no error and leaves the header alone.
    const std::vector<Case> cases{
        {{"--items", "RxLev"}, {"1.000000,RxLev,-1,10", "2.000000,RxLev,-1,11", "4.000000,RxLev,-1,12"}},
        {{"--items", "NC_RxLev[1]"}, {"3.000000,NC_RxLev,1,\"q\"\"x\""}},
        {{"--from", "2", "--to", "3"}, {"2.000000,RxLev,-1,11", "3.000000,NC_RxLev,1,\"q\"\"x\""}},
        {{"--items", "RxLev", "--to", "1.5"}, {"1.000000,RxLev,-1,10"}},
        {{"--items", "NoSuchItem"}, {}},
        {{"--from", "5"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back(recording_);
        const Result result = run(arguments);
        std::string expected = "time,item,index,value\n";
        for (const std::string& row : c.rows)
            expected += row + "\n";
        EXPECT_EQ(result.code, 0) << result.errors;
        EXPECT_EQ(result.out, expected) << c.options[0] << " " << c.options[1];
    }
}

TEST_F(KvtexportTest, filesThatAreNotGoodRecordingsGiveAClearMessageAndTheirOwnExitCode)
{
    const std::string text = (directory_ / "notes.txt").string();
    std::ofstream(text) << "just some text, not a database\n";
    // SQLite opens a file of zero bytes as an empty database, so opening it without an error does
    // not yet prove that it is a recording.
    const std::string empty = (directory_ / "empty.kvtrec").string();
    std::ofstream(empty).close();
    // Only the schema version changes here, so the file is still recognised as a recording and the
    // message can name version 2.
    const std::string newer = copyOfRecording("newer.kvtrec");
    execute(newer, "PRAGMA user_version = 2");
    // The tables stay intact; the application id alone makes this file count as not a recording.
    const std::string foreign = copyOfRecording("foreign.kvtrec");
    execute(foreign, "PRAGMA application_id = 7");
    const std::string missingTable = copyOfRecording("missing.kvtrec");
    execute(missingTable, "DROP VIEW value_named; DROP TABLE value");
    // Overwrites every page after the first: the header still says "ours", the tables are gone.
    const std::string mangled = copyOfRecording("mangled.kvtrec");
    {
        // Opening for both reading and writing keeps the existing content, where writing alone
        // would truncate the file. The enclosing block closes the stream, so the junk has reached
        // the file before the export reads it.
        std::fstream file(mangled, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        const std::string junk(static_cast<std::size_t>(fs::file_size(mangled)) - 4096, '\x5A');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    struct Case {
        std::string path;
        int code;
        std::string message;
    };
    const std::vector<Case> cases{
        {text, ExportCommand::NotARecording, "is not a KVT recording"},
        {empty, ExportCommand::NotARecording, "is not a KVT recording"},
        {(directory_ / "absent.kvtrec").string(), ExportCommand::NotARecording, "is not a KVT recording"},
        {foreign, ExportCommand::NotARecording, "is not a KVT recording"},
        {newer, ExportCommand::NewerSchema, "was recorded by a newer KVT (schema version 2"},
        {missingTable, ExportCommand::Damaged, "is a damaged KVT recording"},
        {mangled, ExportCommand::Damaged, "is a damaged KVT recording"},
    };
    for (const Case& c : cases) {
        const std::string output = (directory_ / "out.csv").string();
        // Removing the output of the previous case makes the existence check below speak for this
        // case alone.
        fs::remove(output);
        const Result result = run({"--output", output, c.path});
        EXPECT_EQ(result.code, c.code) << c.path << ": " << result.errors;
        EXPECT_NE(result.errors.find("kvtexport: " + c.path + " " + c.message), std::string::npos)
            << result.errors;
        EXPECT_EQ(result.out, "");
        // For a damaged recording the test leaves open whether an output file exists; for the
        // other refusals there must be none.
        if (c.code != ExportCommand::Damaged) {
            EXPECT_FALSE(fs::exists(output)) << "no output file for " << c.path;
        }
    }
    // SQLite's plain open creates a file that is absent, so a mistyped path could otherwise leave
    // an empty database behind.
    EXPECT_FALSE(fs::exists(directory_ / "absent.kvtrec")) << "looking must not create the file";
}

TEST_F(KvtexportTest, badCommandLinesShowTheUsage)
{
    // In order: no arguments, an unknown format, a time that is not a number, a range that ends
    // before it starts, an unknown option, two recordings, and an option without its value.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"--format", "xml", recording_},
                                               {"--from", "abc", recording_},
                                               {"--from", "5", "--to", "1", recording_},
                                               {"--bogus", "1", recording_},
                                               {recording_, recording_},
                                               {recording_, "--items"}}) {
        const Result result = run(arguments);
        EXPECT_EQ(result.code, ExportCommand::Usage);
        EXPECT_NE(result.errors.find("usage: kvtexport"), std::string::npos);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(KvtexportTest, theProgramWritesToStandardOutputAndExitsWithTheCode)
{
    const std::string command = std::string(KVTEXPORT) + " --items Name --format jsonl " + recording_;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    // fread returns 0 at the end of the output, which ends the loop. Reading to the end before
    // pclose lets the program finish writing.
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, got);
    // pclose and std::system return a wait status, not the exit code; WEXITSTATUS has a meaning
    // only once WIFEXITED holds.
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(out.find("\"full_name\":\"Name\""), std::string::npos) << out;

    const int notARecording = std::system((std::string(KVTEXPORT) + " /dev/null 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(notARecording) && WEXITSTATUS(notARecording) == ExportCommand::NotARecording);
}

} // namespace
