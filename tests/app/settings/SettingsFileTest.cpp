/*
 * Tests how an XML settings file becomes a table of keys and values: decoding of text, integer
 * conversion, message boxes on failure, the search for a schema below the working directory, and
 * the size bound on a setting. The fixture gives each test its own temporary working directory, a
 * presenter that collects the message boxes, and a new SettingsFile. Most tests write a KVT.ini
 * there, load it, and then compare the looked-up values and the collected messages. A failed load
 * does not empty the table, so several tests also check which keys remain.
 */
#include "app/settings/SettingsFile.h"

#include "tests/support/ScriptedMessagePresenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The fixture changes the working directory, so KVT_TEST_DATA has to be an absolute path for the
// data files to be found.
const fs::path dataDir = fs::path(KVT_TEST_DATA) / "gui";

// Creates missing parent directories, so a test can place a file several levels down in one call.
// Binary mode keeps the line ends as given, and the temporary stream closes the file at the end of
// the statement.
void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Runs each test in a fresh temporary working directory.
class SettingsFileTest : public testing::Test {
  protected:
    void SetUp() override
    {
        previousDirectory = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "settings-test-XXXXXX").string();
        // mkdtemp() replaces the six X in the buffer itself and creates the directory, so
        // `pattern` holds the real name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        workDir = pattern;
        fs::current_path(workDir);
    }

    void TearDown() override
    {
        // The working directory is left before it is deleted. A "locked" directory made by
        // makeLinkCycles() gets its permissions back first, since remove_all() could not empty it
        // otherwise. In the other tests it does not exist, and that error is ignored.
        fs::current_path(previousDirectory);
        std::error_code ignored;
        fs::permissions(workDir / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(workDir, ignored);
    }

    static std::string document(const std::string& body) { return "<?xml version=\"1.0\"?>\n" + body; }

    // Replaces KVT.ini but keeps `settings`, so a second call in one test loads on top of the keys
    // from the first.
    bool loadText(const std::string& content, bool quiet = false)
    {
        writeFile(workDir / "KVT.ini", content);
        return settings.load("KVT.ini", quiet);
    }

    fs::path previousDirectory;
    fs::path workDir;
    ScriptedMessagePresenter boxes;
    SettingsFile settings;
};

TEST_F(SettingsFileTest, readsTheExampleFile)
{
    ASSERT_TRUE(settings.load((dataDir / "settings_example.ini").c_str(), false));
    EXPECT_EQ(settings.lookup("ProcessModel"), "SingleProcess");
    EXPECT_EQ(settings.lookup("BackendModel"), "Simulation");
    EXPECT_EQ(settings.lookupInt("LoggerLimit", 500), 200);
    EXPECT_EQ(settings.lookupInt("SimulationInterval", 500), 500);
    // A key that is not in the table reads as an empty string, not as an error.
    EXPECT_EQ(settings.lookup("processmodel"), "") << "keys are case-sensitive";
    EXPECT_EQ(settings.lookup("SchemaFileName"), "./TestScriptLanguage.xsd");
    EXPECT_TRUE(boxes.shown().empty());
}

// `name` becomes part of the test's name and may hold only characters that GoogleTest allows
// there. An empty `value` stands for an empty setting as well as for a missing key.
struct LookupCase {
    const char* name;
    const char* body;
    const char* key;
    const char* value;
};

class SettingsFileLookup : public SettingsFileTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(SettingsFileLookup, givesTheExpectedValue)
{
    ASSERT_TRUE(loadText(document(GetParam().body)));
    EXPECT_EQ(settings.lookup(GetParam().key), GetParam().value);
}

// Text is decoded twice, by the XML parser and then once more: "&amp;amp;" leaves the parser as
// "&amp;" and ends as "&". The parser does not decode CDATA, so there only the second pass acts,
// and "&amp;lt;" stops at "&lt;". A line feed becomes CR LF, which is why the blanks around a
// nested element give "\r\n  \r\n". Text belongs to the innermost element: in "x<B>y</B>z" the
// outer key gets "xz".
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileLookup,
    testing::Values(
        LookupCase{"lastOccurrenceWins",
                   "<KVT><BackendModel>Simulation</BackendModel><BackendModel>Tarvik</BackendModel></KVT>",
                   "BackendModel", "Tarvik"},
        LookupCase{"emptyLastOccurrenceWins", "<KVT><A>one</A><A/></KVT>", "A", ""},
        LookupCase{"twiceEscapedAmpersand", "<KVT><A>&amp;amp;</A></KVT>", "A", "&"},
        LookupCase{"twiceEscapedEntities", "<KVT><A>&amp;lt;x&amp;gt; &amp;quot;&amp;apos;</A></KVT>", "A",
                   "<x> \"'"},
        LookupCase{"onceEscapedIsPlain", "<KVT><A>a &lt; b</A></KVT>", "A", "a < b"},
        LookupCase{"escapedInCData", "<KVT><A><![CDATA[&lt;&amp;lt;]]></A></KVT>", "A", "<&lt;"},
        LookupCase{"lineBreakBecomesCrLf", "<KVT><A>one\ntwo</A></KVT>", "A", "one\r\ntwo"},
        LookupCase{"containerKeepsItsWhitespace", "<KVT>\n  <A>1</A>\n</KVT>", "KVT", "\r\n  \r\n"},
        LookupCase{"nestedTextBelongsToNestedKey", "<KVT><A>x<B>y</B>z</A></KVT>", "A", "xz"},
        LookupCase{"nestedKey", "<KVT><A>x<B>y</B>z</A></KVT>", "B", "y"},
        LookupCase{"localNameWithoutPrefix",
                   "<k:KVT xmlns:k=\"urn:kvt\"><k:BackendModel>Tarvik</k:BackendModel></k:KVT>",
                   "BackendModel", "Tarvik"},
        LookupCase{"attributesNotRead", "<KVT><A b=\"x\">v</A></KVT>", "b", ""},
        LookupCase{"fileReplacesBuiltInSchemaName", "<KVT><SchemaFileName>other.xsd</SchemaFileName></KVT>",
                   "SchemaFileName", "other.xsd"},
        LookupCase{"builtInSchemaNameKept", "<KVT/>", "SchemaFileName", "./TestScriptLanguage.xsd"},
        LookupCase{"utf8Text", "<KVT><A>\xc3\xa4\xe2\x82\xac</A></KVT>", "A", "\xc3\xa4\xe2\x82\xac"},
        LookupCase{"characterReference", "<KVT><A>&#x1F600;</A></KVT>", "A", "\xf0\x9f\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegerCase {
    const char* name;
    const char* body;
    int expected;
};

class SettingsFileInteger : public SettingsFileTest, public testing::WithParamInterface<IntegerCase> {};

TEST_P(SettingsFileInteger, readsLikeAtoiWithDefaultForEmpty)
{
    ASSERT_TRUE(loadText(document(GetParam().body)));
    // The default of -99 differs from every number in the files, so a defaulted result cannot be
    // mistaken for a converted one.
    EXPECT_EQ(settings.lookupInt("N", -99), GetParam().expected);
}

// Only an absent or empty setting takes the default. Text without a number gives 0, "  42ms" gives
// 42, and values outside the range of int stop at INT_MAX or INT_MIN instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsFileInteger,
    testing::Values(IntegerCase{"plain", "<K><N>200</N></K>", 200},
                    IntegerCase{"letters", "<K><N>abc</N></K>", 0}, IntegerCase{"absent", "<K/>", -99},
                    IntegerCase{"empty", "<K><N></N></K>", -99},
                    IntegerCase{"leadingBlanksAndTrailingText", "<K><N>  42ms</N></K>", 42},
                    IntegerCase{"negative", "<K><N>-7</N></K>", -7},
                    IntegerCase{"plusSign", "<K><N>+3</N></K>", 3},
                    IntegerCase{"tooLarge", "<K><N>99999999999999999999</N></K>", INT_MAX},
                    IntegerCase{"tooSmall", "<K><N>-99999999999999999999</N></K>", INT_MIN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, brokenFileShowsTheParserReportThenTheLoadMessage)
{
    const fs::path broken = dataDir / "settings_broken.ini";
    EXPECT_FALSE(settings.load(broken.c_str(), false));

    const auto texts = boxes.texts();
    ASSERT_EQ(texts.size(), 2u);
    // rfind() with position 0 can match only at the start, so this asks whether the text begins
    // with the heading.
    EXPECT_EQ(texts[0].rfind("Test Case Fatal Error \n", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find(", Line: 4, file ["), std::string::npos) << texts[0];
    // The report ends in the bare file name and a bracket. "settings_broken.ini" has 19
    // characters, so the last 20 are compared. The load message below gives the full path instead.
    EXPECT_EQ(texts[0].substr(texts[0].size() - broken.filename().string().size() - 1),
              broken.filename().string() + "]");
    EXPECT_EQ(texts[1], "Error while loading ini file [" + broken.string() + "] ");
    for (const auto& box : boxes.shown())
        EXPECT_EQ(box.type, MB_OK);

    EXPECT_EQ(settings.lookup("BackendModel"), "Tarvik") << "keys read before the error stay";
    // This key was not read before the parser stopped, so it is absent.
    EXPECT_EQ(settings.lookup("ProcessModel"), "");
}

// Quiet suppresses the parser report and the load message, but the result and the keys read before
// the error are the same as in a loud load.
TEST_F(SettingsFileTest, quietLoadOfABrokenFileShowsNothing)
{
    EXPECT_FALSE(settings.load((dataDir / "settings_broken.ini").c_str(), true));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(settings.lookup("BackendModel"), "Tarvik");
}

TEST_F(SettingsFileTest, missingFileFailsWithTheLoadMessage)
{
    EXPECT_FALSE(settings.load("NoSuch.ini", false));
    const auto texts = boxes.texts();
    ASSERT_FALSE(texts.empty());
    // Only the last message is fixed; what the parser reports before it is left open. The built-in
    // schema name survives the failed load.
    EXPECT_EQ(texts.back(), "Error while loading ini file [NoSuch.ini] ");
    EXPECT_EQ(settings.lookup("SchemaFileName"), "./TestScriptLanguage.xsd");
}

// Keys that the second file does not mention keep their value, and those it repeats are replaced.
TEST_F(SettingsFileTest, laterLoadAddsToTheTable)
{
    ASSERT_TRUE(loadText(document("<KVT><A>1</A><B>2</B></KVT>")));
    ASSERT_TRUE(loadText(document("<KVT><B>3</B></KVT>")));
    EXPECT_EQ(settings.lookup("A"), "1");
    EXPECT_EQ(settings.lookup("B"), "3");
}

// The "%s" is a marker that schemaDocument() replaces; the text never goes through printf. The
// schema is named relative to the working directory, where no test puts it, so it can be found
// only by searching the directories below.
const char* const schemaNamingDocument =
    "<KVT xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"./TestScriptLanguage.xsd\">"
    "<BackendModel>Simulation</BackendModel><LoggerLimit>%s</LoggerLimit></KVT>";

std::string schemaDocument(const std::string& loggerLimit)
{
    std::string text = schemaNamingDocument;
    // Replaces the two characters of the marker, so "250" gives <LoggerLimit>250</LoggerLimit>.
    text.replace(text.find("%s"), 2, loggerLimit);
    return "<?xml version=\"1.0\"?>\n" + text;
}

// Reads the schema as it stands, for tests that store a copy under the name the document asks for.
std::string schemaText()
{
    std::ifstream in(dataDir / "settings_schema.xsd");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SettingsFileTest, findsTheSchemaTwoLevelsDownAndValidatesAgainstIt)
{
    // A branch without the schema, so the search has to go on after a dead end before it gets to
    // b/c.
    writeFile(workDir / "a" / "empty" / "placeholder", "");
    writeFile(workDir / "b" / "c" / "TestScriptLanguage.xsd", schemaText());

    EXPECT_TRUE(loadText(schemaDocument("250")));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(settings.lookupInt("LoggerLimit", 500), 250);

    // The same schema now rejects the document. No box was shown by the first load, so both texts
    // come from this one: the validation error, then the load message.
    EXPECT_FALSE(loadText(schemaDocument("many")));
    const auto texts = boxes.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Test Case Error \n", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("many"), std::string::npos) << "the schema's int type rejects the value";
    EXPECT_EQ(texts[1], "Error while loading ini file [KVT.ini] ");
}

TEST_F(SettingsFileTest, schemaNotFoundAnywhereLeavesOnlyTheParserWarning)
{
    EXPECT_TRUE(loadText(schemaDocument("many"), false)) << "a warning is no error";
    const auto texts = boxes.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Test Case Warning \n", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("TestScriptLanguage.xsd"), std::string::npos) << texts[0];
    // The value was kept as "many", which converts to 0. The default of 500 would mean that the
    // setting was missing.
    EXPECT_EQ(settings.lookupInt("LoggerLimit", 500), 0) << "not validated without the schema";
}

// Builds three cycles: "a-loop" leads to the directory it lies in, "up" from b/deeper back to b,
// and "absolute-loop" from b to the top. A relative link target counts from the directory that
// holds the link. "locked" adds a directory that an ordinary user cannot read.
void makeLinkCycles(const fs::path& workDir)
{
    fs::create_directory_symlink(".", workDir / "a-loop");
    fs::create_directories(workDir / "b" / "deeper");
    fs::create_directory_symlink("..", workDir / "b" / "deeper" / "up");
    fs::create_directory_symlink(workDir, workDir / "b" / "absolute-loop");
    fs::create_directories(workDir / "locked" / "inside");
    fs::permissions(workDir / "locked", fs::perms::none);
}

TEST_F(SettingsFileTest, fruitlessSearchEndsDespiteLinkCycles)
{
    makeLinkCycles(workDir);
    writeFile(workDir / "KVT.ini", schemaDocument("100"));

    // Followed links would branch three ways at every level: the search would not end.
    std::promise<bool> loaded;
    auto result = loaded.get_future();
    // The load runs in a detached thread, because joining a search without end would hang the
    // test, as would the destructor of a future from std::async.
    std::thread([&settings = settings, &loaded] {
        loaded.set_value(settings.load("KVT.ini", true));
    }).detach();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the schema search did not end";
        // Returning would destroy `settings` and `loaded` while the thread still uses them.
        // _Exit() ends the process at once, without destructors or TearDown(), so the temporary
        // directory stays behind.
        std::_Exit(1);
    }
    // Not finding the schema is no failure, even with an unreadable directory on the way.
    EXPECT_TRUE(result.get());
}

TEST_F(SettingsFileTest, schemaFoundBesideLinkCycles)
{
    makeLinkCycles(workDir);
    writeFile(workDir / "z" / "y" / "TestScriptLanguage.xsd", schemaText());

    // The load fails only if the schema was found, as "many" is accepted without it. The error
    // heading, in place of a warning, confirms that validation took place.
    EXPECT_FALSE(loadText(schemaDocument("many")));
    ASSERT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(boxes.texts()[0].rfind("Test Case Error \n", 0), 0u) << boxes.texts()[0];
}

// A document type declaring one internal entity `name` with `value`, before `body`.
std::string withEntity(const std::string& root, const std::string& name, const std::string& value,
                       const std::string& body)
{
    // The value is placed between double quotes, so it must not contain one itself.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY " + name + " \"" + value + "\">]>\n" +
           body;
}

// `times` must not be negative: the cast in reserve() would turn it into a huge size.
std::string repeated(const std::string& text, int times)
{
    std::string result;
    result.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

struct OversizedCase {
    const char* what;
    std::string content;
    bool quiet;
    const char* processModel; // read before the problem, or not (an entity is refused at its declaration)
};

// A small file must not make one setting (or the document) grow without bound: the load
// fails with its message, the keys read before stay and the oversized one is not kept.
TEST_F(SettingsFileTest, oversizedSettingsEndTheLoadWithItsMessage)
{
    const std::string before = "<KVTSettings><ProcessModel>SingleProcess</ProcessModel>";
    // The first two files take about 200 kB but would expand to 100,000 × 20,000 characters, 2 GB.
    // The third has 65,537 characters, one over the bound. In the last each entity is small, but
    // 70 × 1,000 characters exceed 65,536, so the bound has to apply to the collected text and not
    // to single pieces.
    const OversizedCase cases[] = {
        {"an entity of 100 kB used 20,000 times",
         withEntity("KVTSettings", "big", std::string(100000, 'x'),
                    before + "<GuiDefinitionFile>" + repeated("&big;", 20000) +
                        "</GuiDefinitionFile></KVTSettings>"),
         false, ""},
        {"the same, quiet",
         withEntity("KVTSettings", "big", std::string(100000, 'x'),
                    before + "<GuiDefinitionFile>" + repeated("&big;", 20000) +
                        "</GuiDefinitionFile></KVTSettings>"),
         true, ""},
        {"one character over 64 KiB, written out",
         document(before + "<GuiDefinitionFile>" + std::string(64 * 1024 + 1, 'y') +
                  "</GuiDefinitionFile></KVTSettings>"),
         false, "SingleProcess"},
        {"small entities used to build 64 KiB and more",
         withEntity("KVTSettings", "part", std::string(1000, 'z'),
                    before + "<GuiDefinitionFile>" + repeated("&part;", 70) +
                        "</GuiDefinitionFile></KVTSettings>"),
         false, "SingleProcess"},
    };
    for (const OversizedCase& oversized : cases) {
        // A new presenter and a new table for each case, as keys and messages left by the previous
        // one would otherwise count here.
        ScriptedMessagePresenter caseBoxes;
        SettingsFile fresh;
        writeFile(workDir / "KVT.ini", oversized.content);
        EXPECT_FALSE(fresh.load("KVT.ini", oversized.quiet)) << oversized.what;
        EXPECT_EQ(fresh.lookup("ProcessModel"), oversized.processModel) << oversized.what;
        EXPECT_EQ(fresh.lookup("GuiDefinitionFile"), "") << oversized.what;
        // These messages are expected in the quiet case too, unlike for a file that is merely
        // broken.
        const auto texts = caseBoxes.texts();
        ASSERT_FALSE(texts.empty()) << oversized.what;
        EXPECT_EQ(texts.back(), "Error while loading ini file [KVT.ini] ") << oversized.what;
    }
}

TEST_F(SettingsFileTest, settingsUpToTheBoundAndSmallEntitiesStillLoad)
{
    // Exactly 65,536 characters, the largest size that still loads; one more is refused in the
    // test above.
    const std::string longest(64 * 1024, 'y');
    EXPECT_TRUE(loadText(
        document("<KVTSettings><GuiDefinitionFile>" + longest + "</GuiDefinitionFile></KVTSettings>")));
    EXPECT_EQ(settings.lookup("GuiDefinitionFile"), longest);
    EXPECT_TRUE(boxes.shown().empty());

    // With a document type the parser validates, so it reports the undeclared elements; the
    // entity itself is expanded as before.
    loadText(withEntity("KVTSettings", "model", "Single&#80;rocess",
                        "<KVTSettings><ProcessModel>&model;</ProcessModel></KVTSettings>"));
    // The character reference &#80; is "P", so the entity's value reads "SingleProcess". The
    // result of the load is left unchecked because of the validation reports.
    EXPECT_EQ(settings.lookup("ProcessModel"), "SingleProcess");
}

} // namespace
