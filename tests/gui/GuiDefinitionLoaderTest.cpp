/*
 * Loads definitions from inline XML or test files and checks what they turn into: vector copies,
 * skipped elements, thresholds, registration order, and the outcome at and beyond the size and
 * depth limits. Inline cases pass through loadText() into a fresh GuiDefinition and are inspected
 * with findItems() and getPages(); a null result means that the load failed. Where boxes matter, a
 * ScriptedMessagePresenter is created before the load to collect them. The file cases share a
 * fixture that switches the current directory and puts it back.
 */
#include "DisplayTestSupport.h"

#include "gui/ExprEval.h"
#include "gui/GuiPage.h"
#include "gui/LabelFrame.h"
#include "gui/TextItem.h"

#include "tests/support/ScriptedMessagePresenter.h"

#include <filesystem>

namespace {

struct Position {
    int row;
    int column;
    int index;
    // Lets whole vectors be compared; a copy in the right cell but with the wrong index still
    // fails.
    bool operator==(const Position&) const = default;
};

// Asks for the indices -1 to 7 in turn, so the result is ordered by index and not by registration.
// A copy with index 8 or higher would go unseen, which limits the vector lengths the cases can
// use.
std::vector<Position> positionsOf(const GuiDefinition& definition, const std::string& id)
{
    std::vector<Position> positions;
    for (int index = -1; index < 8; ++index) {
        for (Item* item : definition.findItems(id, index))
            positions.push_back({item->row, item->column, item->index()});
    }
    return positions;
}

struct VectorCase {
    const char* name;
    const char* xml;
    std::vector<Position> expected;
};

TEST(VectorExpansion, PlacesOneCopyPerElementWithItsIndex)
{
    // A row keeps its row number and counts columns up: from row 5, column 2 the three copies land
    // in columns 2, 3 and 4. The type is compared exactly, so "Row" runs downwards like a column.
    // Inside a frame the element is called Vector, in a page GuiVector, and neither name works in
    // the other place.
    const VectorCase cases[] = {
        {"row",
         R"(<Page><GuiVector type="row" column="2" row="5" length="3">
              <TextItem item_id="RX_Level"/></GuiVector></Page>)",
         {{5, 2, 0}, {5, 3, 1}, {5, 4, 2}}},
        {"column",
         R"(<Page><GuiVector type="column" column="2" row="5" length="3">
              <TextItem item_id="RX_Level"/></GuiVector></Page>)",
         {{5, 2, 0}, {6, 2, 1}, {7, 2, 2}}},
        {"any other type is a column",
         R"(<Page><GuiVector type="Row" column="2" row="5" length="2">
              <CheckItem item_id="RX_Level"/></GuiVector></Page>)",
         {{5, 2, 0}, {6, 2, 1}}},
        {"in a frame",
         R"(<Page><LabelFrame row="0" column="0"><Vector type="row" row="1" column="1" length="2">
              <TextItem item_id="RX_Level"/></Vector></LabelFrame></Page>)",
         {{1, 1, 0}, {1, 2, 1}}},
        {"a second template is not used",
         R"(<Page><GuiVector type="row" row="0" column="0" length="1">
              <TextItem item_id="RX_Level"/><TextItem item_id="Other"/></GuiVector></Page>)",
         {{0, 0, 0}}},
        {"length 0",
         R"(<Page><GuiVector type="row" length="0"><TextItem item_id="RX_Level"/>
              </GuiVector></Page>)",
         {}},
        {"no template", R"(<Page><GuiVector type="row" length="4"/></Page>)", {}},
        {"GuiVector is not accepted in a frame",
         R"(<Page><LabelFrame><GuiVector type="row" length="2"><TextItem item_id="RX_Level"/>
              </GuiVector></LabelFrame></Page>)",
         {}},
        {"Vector is not accepted in a page",
         R"(<Page><Vector type="row" length="2"><TextItem item_id="RX_Level"/></Vector></Page>)",
         {}},
    };
    for (const auto& c : cases) {
        // A fresh definition for each case, because they reuse one identifier and their items
        // would otherwise add up.
        GuiDefinition definition;
        ScriptedMessagePresenter boxes;
        ASSERT_NE(loadText(definition, std::string("<GuiDefinition>") + c.xml + "</GuiDefinition>"), nullptr)
            << c.name;
        EXPECT_EQ(positionsOf(definition, "RX_Level"), c.expected) << c.name;
        EXPECT_TRUE(definition.findItems("Other", -1).empty()) << c.name;
        // An empty vector or an element in the wrong place is passed over silently: the load
        // succeeds and no box appears.
        EXPECT_TRUE(boxes.texts().empty()) << c.name;
    }
}

TEST(VectorExpansion, CopiesShareTheTemplateIdentifierAndThresholds)
{
    GuiDefinition definition;
    ASSERT_NE(loadText(definition, R"(<GuiDefinition><Page>
        <GuiVector type="row" row="0" column="0" length="3">
          <TextItem item_id="NC_RXLEV"><Low expression="$ &lt; 5" action="bell"/></TextItem>
        </GuiVector></Page></GuiDefinition>)"),
              nullptr);
    // Indices start at 0, so the third copy is found under 2. at() throws on an empty result,
    // which fails the test instead of reading past the end.
    auto* first = dynamic_cast<TextItem*>(definition.findItems("NC_RXLEV", 0).at(0));
    auto* third = dynamic_cast<TextItem*>(definition.findItems("NC_RXLEV", 2).at(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    // The control identifier is common to the copies, so it cannot tell one element from another;
    // the index does that.
    EXPECT_EQ(first->controlId, third->controlId);
    ASSERT_EQ(third->thresholds().size(), 1u);
    // Each copy needs thresholds that point back to itself, or an action would change the colour
    // of another element.
    EXPECT_EQ(third->thresholds()[0]->owner(), third);
    // Postfix form puts both operands before the operator, with a space ahead of each token: "$ <
    // 5" becomes " $ 5 <".
    EXPECT_EQ(third->thresholds()[0]->postfix(), " $ 5 <");
    EXPECT_EQ(third->fullName(), "NC_RXLEV[2]");
}

TEST(ElementSkipping, UnacceptedElementsAreSkippedWithEverythingInside)
{
    GuiDefinition definition;
    ScriptedMessagePresenter boxes;
    ASSERT_NE(loadText(definition, R"(<GuiDefinition title="ignored">
        <Page title="first">
          text between elements
          <Bogus><TextItem item_id="Inside"/><Page title="nested"/></Bogus>
          <Label row="0" column="0" label_id="x"><TextItem item_id="InLabel"/></Label>
          <CheckItem item_id="Check" row="1" column="0"><TextItem item_id="InCheck"/></CheckItem>
          <TextItem item_id="Kept" row="2" column="0"/>
        </Page>
        <Stray/>
        <Page title="second"><TextItem item_id="Later" row="0" column="0"/></Page>
      </GuiDefinition>)"),
              nullptr);
    // The page nested in the unknown element is not counted, and the stray element between the
    // pages does not stop the second one from loading.
    EXPECT_EQ(definition.pageCount(), 2);
    EXPECT_EQ(definition.getPages()[1]->title, "second");
    // Skipping covers children of accepted elements too: the label and the check item stay while
    // the text items inside them vanish.
    for (const char* gone : {"Inside", "InLabel", "InCheck"})
        EXPECT_TRUE(definition.findItems(gone, -1).empty()) << gone;
    for (const char* kept : {"Check", "Kept", "Later"})
        EXPECT_EQ(definition.findItems(kept, -1).size(), 1u) << kept;
    // The label, the check item and the kept text item; loose text adds no child.
    EXPECT_EQ(definition.getPages()[0]->getChildren().size(), 3u);
}

TEST(Thresholds, EveryChildOfATextItemIsOneInDocumentOrder)
{
    GuiDefinition definition;
    // The element names carry no meaning here, Low and High being as good as any other, and an
    // element inside a threshold does not become a third one.
    ASSERT_NE(loadText(definition, R"(<GuiDefinition><Page>
        <TextItem item_id="RxLev" row="0" column="0">
          <Low expression="$ &lt; 10" action="bell"/>
          <High expression="$ &gt; 20" action="message=too high"><Nested/></High>
        </TextItem></Page></GuiDefinition>)"),
              nullptr);
    auto* item = dynamic_cast<TextItem*>(definition.findItems("RxLev", -1).at(0));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->thresholds().size(), 2u);
    EXPECT_EQ(item->thresholds()[0]->actionType(), ExprEval::ACTION_BELL);
    EXPECT_EQ(item->thresholds()[1]->actionType(), ExprEval::ACTION_MESSAGE);
    EXPECT_EQ(item->thresholds()[1]->message(), "too high");
    EXPECT_EQ(item->thresholds()[0]->owner(), item);
}

TEST(Registration, ItemsOfANestedFrameComeBeforeThoseOfItsPage)
{
    GuiDefinition definition;
    // The three items share identifier and index, so their tool tips tell them apart. The page's
    // item is written first in the XML and still comes last.
    ASSERT_NE(loadText(definition, R"(<GuiDefinition><Page>
        <TextItem item_id="X" row="0" column="0" tool_tip="page"/>
        <LabelFrame row="1" column="0"><LabelFrame row="0" column="0">
          <TextItem item_id="X" row="0" column="0" tool_tip="inner"/></LabelFrame>
          <TextItem item_id="X" row="1" column="0" tool_tip="outer"/></LabelFrame>
      </Page></GuiDefinition>)"),
              nullptr);
    std::vector<std::string> order;
    for (Item* item : definition.findItems("X", -1))
        order.push_back(item->toolTip);
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer", "page"}));
}

// The count must not be negative: the cast would turn it into a huge size for reserve().
std::string repeated(const std::string& text, int times)
{
    std::string result;
    result.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// A page holding `frames` label frames nested in each other around one text item.
std::string nestedFrames(int frames)
{
    return "<GuiDefinition><Page>" + repeated("<LabelFrame row=\"0\" column=\"0\">", frames) +
           "<TextItem item_id=\"Deep\" row=\"0\" column=\"0\"/>" + repeated("</LabelFrame>", frames) +
           "</Page></GuiDefinition>";
}

// A document type declaring the internal entities (name, value), before `body`.
std::string withEntities(const std::vector<std::pair<std::string, std::string>>& entities,
                         const std::string& body)
{
    std::string declarations;
    // Values are inserted unescaped. A double quote would end the declaration early, while a
    // reference to another entity is kept and expanded only where the entity is used.
    for (const auto& [name, value] : entities)
        declarations += "<!ENTITY " + name + " \"" + value + "\">";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE GuiDefinition [" + declarations + "]>\n" + body;
}

// The title is not escaped either, which is what lets callers pass entity references in it.
std::string pageTitled(const std::string& title)
{
    return "<GuiDefinition><Page title=\"" + title +
           "\"><TextItem item_id=\"X\" row=\"0\" column=\"0\"/></Page></GuiDefinition>";
}

// Ten entities, each using the next ten times: 10^9 characters from a few hundred bytes.
std::vector<std::pair<std::string, std::string>> laughs()
{
    // The lengths grow tenfold per level: l0 has 3 characters, l1 30, l3 3,000 and l4 30,000. So
    // l4 is the first beyond the limit of 4096, and the load has to stop long before l9 is written
    // out.
    std::vector<std::pair<std::string, std::string>> entities{{"l0", "lol"}};
    for (int level = 1; level < 10; ++level)
        entities.emplace_back("l" + std::to_string(level),
                              repeated("&l" + std::to_string(level - 1) + ";", 10));
    return entities;
}

struct RefusedCase {
    const char* what;
    // Owned, unlike the literals beside it, because most of the documents are assembled at run
    // time.
    std::string xml;
    const char* reason; // part of the failure message, or of the parser's fatal box
};

// Hostile definitions of a few hundred kilobytes end the load with the loader's failure
// message instead of overflowing the stack while the page is built or eating the memory.
TEST(LoaderBounds, HostileDefinitionsAreRefusedWithTheFailureMessage)
{
    // 254 frames plus the definition, the page and the item make 257 levels, one too many. The
    // 4,000-character entity stays below the limit for a single entity, but 2,000 uses make a
    // title of 8,000,000 characters. The one-character entity used 3,000 times breaks no length
    // limit, so only the parser's own count of expansions can stop it. 17 MiB is 17,825,792
    // characters, above the 16,777,216 allowed.
    const RefusedCase cases[] = {
        {"50,000 nested frames", nestedFrames(50000), "nested deeper than 256 levels"},
        {"one level deeper than the bound", nestedFrames(254), "nested deeper than 256 levels"},
        {"a page title of 1 MB", pageTitled(std::string(1 << 20, 't')), "longer than 65536 characters"},
        {"a tool tip one character over the bound",
         "<GuiDefinition><Page><TextItem item_id=\"X\" tool_tip=\"" + std::string(65537, 'q') +
             "\"/></Page></GuiDefinition>",
         "longer than 65536 characters"},
        {"an entity of 100 kB used 20,000 times in the text",
         withEntities({{"big", std::string(100000, 'x')}},
                      "<GuiDefinition><Page>" + repeated("&big;", 20000) + "</Page></GuiDefinition>"),
         "the entity 'big' expands to more than 4096 characters"},
        {"nested entities", withEntities(laughs(), pageTitled("&l9;")),
         "expands to more than 4096 characters"},
        {"an entity of 4 kB used 2,000 times in a title",
         withEntities({{"part", std::string(4000, 'p')}}, pageTitled(repeated("&part;", 2000))),
         "longer than 65536 characters"},
        {"more expansions than the parser allows",
         withEntities({{"part", "p"}}, pageTitled(repeated("&part;", 3000))), "entity expansions"},
        {"17 MiB of text", "<GuiDefinition><Page>" + std::string(17 << 20, ' ') + "</Page></GuiDefinition>",
         "more than 16777216 characters of text"},
    };
    for (const RefusedCase& refused : cases) {
        GuiDefinition definition;
        ScriptedMessagePresenter boxes;
        EXPECT_EQ(loadText(definition, refused.xml), nullptr) << refused.what;
        const std::vector<std::string> texts = boxes.texts();
        // Fatal, because back() below must not be called on an empty vector.
        ASSERT_FALSE(texts.empty()) << refused.what;
        // The last box is judged and not the first: a document type makes the parser report
        // validation errors before the failure that ends the load.
        EXPECT_NE(texts.back().find(refused.reason), std::string::npos)
            << refused.what << ": " << texts.back();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Either prefix is accepted, since some limits belong to the loader and others to
        // the parser.
        const bool loaderMessage =
            texts.back().rfind("Error Parsing Gui Description file: inline.xml, [", 0) == 0;
        const bool parserFatal = texts.back().rfind("Test Case Fatal Error \n", 0) == 0;
        EXPECT_TRUE(loaderMessage || parserFatal) << refused.what << ": " << texts.back();
    }
}

// Ordinary files keep loading as before, up to the bounds.
TEST(LoaderBounds, DefinitionsWithinTheBoundsLoadAndBuild)
{
    {
        // 2 levels for the definition and the page, 253 frames, the item: 256.
        ScriptedMessagePresenter boxes;
        // Opens the views as well, so building the deepest allowed nesting is exercised along with
        // parsing it.
        const OpenDefinition open(nestedFrames(253));
        ASSERT_TRUE(open.loaded);
        EXPECT_TRUE(boxes.texts().empty());
        ASSERT_NE(open.item("Deep"), nullptr);
        EXPECT_NE(open.item("Deep")->getWnd(), nullptr) << "the deepest control was built";
    }
    {
        GuiDefinition definition;
        // Exactly at the limit, which is inclusive: 65,536 characters load, while 65,537 are
        // refused above.
        const std::string title(65536, 't');
        ASSERT_NE(loadText(definition, pageTitled(title)), nullptr);
        EXPECT_EQ(definition.getPages()[0]->title, title);
    }
    {
        // A document type makes the parser validate and report the undeclared elements; the
        // entities still expand and the definition loads.
        GuiDefinition definition;
        // Takes the validation boxes this case is bound to raise; their number is not checked.
        ScriptedMessagePresenter boxes;
        // The second entity expands to 2 x 2,048 = 4,096 characters, just at the limit for one
        // entity. The title is then 15 x 2,048 + 4,096 = 34,816 characters, or 17 x 2,048, well
        // within its own limit.
        ASSERT_NE(
            loadText(definition, withEntities({{"part", std::string(2048, 'p')}, {"two", "&part;&part;"}},
                                              pageTitled(repeated("&part;", 15) + "&two;"))),
            nullptr);
        EXPECT_EQ(definition.getPages()[0]->title, std::string(17 * 2048, 'p'));
    }
}

class LoaderFileTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        // Schema locations are resolved against the current directory.
        std::filesystem::current_path(std::string(KVT_TEST_DATA) + "/gui");
    }
    // Runs after a failed ASSERT as well, so the next test starts in the original directory.
    void TearDown() override { std::filesystem::current_path(previous_); }

    std::filesystem::path previous_;
    ScriptedMessagePresenter boxes_;
    GuiDefinition definition_;
    // Declared after the definition it is bound to, since members are initialised in order of
    // declaration.
    GuiDefinitionLoader loader_{definition_};
};

TEST_F(LoaderFileTest, SchemaViolationsShowTheParserBoxesButStillLoad)
{
    // On success the loader returns the very definition it was given, not a new one.
    EXPECT_EQ(loader_.load("display_schema_violation.xml"), &definition_);
    const std::vector<std::string> texts = boxes_.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Test Case Error \n", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find(", Line: 5, entity ["), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("display_schema_violation.xml]"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(", Line: 6, entity ["), std::string::npos) << texts[1];
    for (const auto& box : boxes_.shown())
        EXPECT_EQ(box.type, static_cast<unsigned>(MB_OK));
    // Validation errors are only reported, so the items of the file are registered all the same.
    EXPECT_EQ(definition_.findItems("RxLev", -1).size(), 1u);
    EXPECT_EQ(definition_.findItems("C1", -1).size(), 1u);
}

TEST_F(LoaderFileTest, TruncatedFileGivesTheFatalBoxAndNoDefinition)
{
    EXPECT_EQ(loader_.load("display_truncated.xml"), nullptr);
    const std::vector<std::string> texts = boxes_.texts();
    // Exactly one box: after the parser's fatal error the loader adds no message of its own.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Test Case Fatal Error \n", 0), 0u) << texts[0];
}

TEST_F(LoaderFileTest, DirectoryGivesTheFatalBoxAndNoDefinition)
{
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / "kvt-definition-directory";
    // Succeeds when the directory already exists, so one left by an interrupted run does no harm.
    std::filesystem::create_directories(directory);
    EXPECT_EQ(loader_.load(directory.string()), nullptr);
    // Removed before the fatal check below, which could otherwise return and leave the directory
    // behind.
    std::filesystem::remove(directory);
    ASSERT_FALSE(boxes_.texts().empty());
    EXPECT_EQ(boxes_.texts().back().rfind("Test Case Fatal Error \n", 0), 0u) << boxes_.texts().back();
}

TEST_F(LoaderFileTest, MissingFileGivesABoxAndNoDefinition)
{
    EXPECT_EQ(loader_.load("no_such_definition.xml"), nullptr);
    ASSERT_EQ(boxes_.texts().size(), 1u);
    // The message has to name the file, so that the user can tell which definition was not found.
    EXPECT_NE(boxes_.texts()[0].find("no_such_definition.xml"), std::string::npos);
}

} // namespace
