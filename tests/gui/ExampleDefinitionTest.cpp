/*
 * Holds the shipped example definition against its schema, the handset's list of fields and the
 * program's own expression and colour parsers. A validating Xerces parser feeds a
 * DefinitionCollector, which keeps a stack of open elements and records items, thresholds, layout
 * clashes and parser reports on the way. The tests then work on these records and not on the
 * document. Xerces has to be initialised before any string conversion or parsing, which the
 * fixture does once for the suite.
 */
#include "gui/ColorNames.h"
#include "thresholds/ExpressionEvaluator.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace xercesc;

namespace {

// Ends with a slash, so file names are appended directly.
const std::string exampleDir = std::string(KVT_SOURCE_DIR) + "/examples/";

// transcode() allocates the converted text, so it is copied into the result before release() frees
// it. A null result becomes an empty string.
std::string narrow(const XMLCh* text)
{
    char* converted = XMLString::transcode(text);
    std::string result = converted != nullptr ? converted : "";
    XMLString::release(&converted);
    return result;
}

// Owns a Xerces string for as long as a call needs it. Copying is disabled because two owners
// would release the same buffer.
struct XmlCh {
    explicit XmlCh(const char* text) : value(XMLString::transcode(text)) {}
    ~XmlCh() { XMLString::release(&value); }
    XmlCh(const XmlCh&) = delete;
    XmlCh& operator=(const XmlCh&) = delete;
    XMLCh* value;
};

using AttributeMap = std::map<std::string, std::string>;

// One entry on the stack of open elements. Its children fill occupied while it is open, so the set
// is complete when the element closes and vanishes with it.
struct Element {
    std::string name;
    AttributeMap attributes;
    std::string path;                       // page title and frame titles, for messages
    std::set<std::pair<int, int>> occupied; // grid cells taken inside a page or frame
};

// One TextItem or CheckItem as written in the document, not as shown: a vector of length 6 with
// one template gives a single entry with vectorLength 6.
struct ItemSeen {
    std::string itemId;
    std::string container; // the element the item sits in
    int vectorLength;      // -1 outside a vector
};

// The identifier comes from the element around the Threshold; the attributes are the Threshold's
// own.
struct ThresholdSeen {
    std::string itemId;
    AttributeMap attributes;
};

// Collects what the GUI definition holds, and every report of the validating parser.
class DefinitionCollector : public DefaultHandler {
  public:
    // Stays empty exactly when the parser reported nothing, which is how the tests tell a valid
    // document.
    std::vector<std::string> problems;
    // Kept apart from problems because the schema does not judge the layout: a label without row
    // and column is valid, yet it is listed here as off the grid.
    std::vector<std::string> overlaps;
    std::vector<ItemSeen> items;
    std::vector<ThresholdSeen> thresholds;
    int pages = 0;

    // Until the last line pushes the new element, open_.back() is its parent. The threshold, item
    // and cell steps all rely on that, so the push has to stay at the end.
    void startElement(const XMLCh*, const XMLCh* localName, const XMLCh*, const Attributes& attrs) override
    {
        Element element;
        element.name = narrow(localName);
        // Copied into strings because the parser's attribute list is valid only during this call.
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
            element.attributes[narrow(attrs.getLocalName(i))] = narrow(attrs.getValue(i));
        // The path grows with the nesting: a frame "Cell" in a page "Serving" gets "Serving /
        // Cell", and elements inside it inherit that text.
        element.path = open_.empty() ? "" : open_.back().path;
        if (element.name == "Page") {
            ++pages;
            element.path = element.attributes["title"];
        } else if (element.name == "LabelFrame") {
            element.path += " / " + element.attributes["label_id"];
        }
        // Needs an open parent. operator[] yields an empty identifier if the parent has no
        // item_id.
        if (element.name == "Threshold")
            thresholds.push_back({open_.back().attributes["item_id"], element.attributes});
        if (element.name == "TextItem" || element.name == "CheckItem")
            noteItem(element);
        occupyCells(element);
        open_.push_back(std::move(element));
    }

    // The parser pairs each start with an end, so the stack is back at the parent for the next
    // sibling.
    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override { open_.pop_back(); }

    // None of the three throws, so even a malformed document ends as an entry in problems that a
    // test can print.
    void warning(const SAXParseException& e) override { report("warning", e); }
    void error(const SAXParseException& e) override { report("error", e); }
    void fatalError(const SAXParseException& e) override { report("fatal error", e); }

  private:
    void report(const char* kind, const SAXParseException& e)
    {
        problems.push_back(std::string(kind) + " at line " + std::to_string(e.getLineNumber()) + ": " +
                           narrow(e.getMessage()));
    }

    // Gives the fallback for an absent attribute. A present one is read as decimal by std::stoi,
    // which throws if the text does not start with a number.
    static int number(const AttributeMap& attributes, const char* name, int fallback)
    {
        const auto found = attributes.find(name);
        return found == attributes.end() ? fallback : std::stoi(found->second);
    }

    void noteItem(const Element& element)
    {
        const Element& parent = open_.back();
        const bool inVector = parent.name == "Vector" || parent.name == "GuiVector";
        const auto id = element.attributes.find("item_id");
        // A missing item_id is kept as an empty string, and a vector without a length counts as 0,
        // which keeps it distinct from the -1 of an item outside a vector.
        items.push_back({id == element.attributes.end() ? "" : id->second, parent.name,
                         inVector ? number(parent.attributes, "length", 0) : -1});
    }

    // Marks the cells an element covers in its page or frame; a vector covers one cell per copy.
    void occupyCells(const Element& element)
    {
        // The root element has no container and takes no cell.
        if (open_.empty())
            return;
        Element& container = open_.back();
        // Only pages and frames have a grid. A template inside a vector is skipped here, since the
        // vector itself has already claimed the cells for its copies.
        if (container.name != "Page" && container.name != "LabelFrame")
            return;
        const AttributeMap& a = element.attributes;
        const int row = number(a, "row", -1);
        const int column = number(a, "column", -1);
        int rows = number(a, "row_span", 1);
        int columns = number(a, "column_span", 1);
        // The conditional picks which of the two variables receives the length. With type "row"
        // the copies run across: length 6 at row 1, column 1 takes columns 1 to 6 of row 1. With
        // another type, or none, they run down and take rows 1 to 6 of column 1.
        if (element.name == "Vector" || element.name == "GuiVector")
            (a.count("type") != 0 && a.at("type") == "row" ? columns : rows) = number(a, "length", 0);
        const std::string where = container.path + ": " + element.name + " at row " + std::to_string(row) +
                                  ", column " + std::to_string(column);
        // An absent row or column has become -1 above, so it is reported here as well.
        if (row < 0 || column < 0)
            overlaps.push_back(where + " is off the grid");
        for (int r = row; r < row + rows; ++r)
            for (int c = column; c < column + columns; ++c)
                if (!container.occupied.insert({r, c}).second)
                    overlaps.push_back(where + " covers a taken cell");
    }

    // The innermost open element is at the back.
    std::vector<Element> open_;
};

class ExampleDefinitionTest : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The parsers and Xerces strings are local to
    // functions, so they are gone before Terminate() is called.
    static void SetUpTestSuite() { XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { XMLPlatformUtils::Terminate(); }

    // Parses with schema validation forced on, so a document that names no schema fails too.
    static void parse(const InputSource& source, DefinitionCollector& collector,
                      const std::string& externalSchema = {})
    {
        std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
        reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
        reader->setFeature(XMLUni::fgSAX2CoreValidation, true);
        // With the dynamic feature on, validation would take place only for documents that name a
        // grammar.
        reader->setFeature(XMLUni::fgXercesDynamic, false);
        reader->setFeature(XMLUni::fgXercesSchema, true);
        reader->setFeature(XMLUni::fgXercesSchemaFullChecking, true);
        // Supplies the schema for documents that do not name one, such as the fragments built in
        // memory.
        if (!externalSchema.empty()) {
            XmlCh location(externalSchema.c_str());
            reader->setProperty(XMLUni::fgXercesSchemaExternalNoNameSpaceSchemaLocation, location.value);
        }
        // One collector receives both content and errors, so its records and its problems belong
        // to the same parse.
        reader->setContentHandler(&collector);
        reader->setErrorHandler(&collector);
        reader->parse(source);
    }

    // Passes no external schema, so the example has to name its own to get through the forced
    // validation.
    static void parseExample(DefinitionCollector& collector)
    {
        XmlCh path((exampleDir + "KVTGuiDefinition.xml").c_str());
        parse(LocalFileInputSource(path.value), collector);
    }
};

// Every value the handset's engineering-mode answers deliver, with a flag for the fields that
// also deliver a text (shown by the item named with "_Trans").
struct HandsetField {
    const char* name;
    bool hasText;
};

// The reference list for the example. A field with the flag stands for two items: C1 has to be
// shown together with C1_Trans, ARFCN by itself. Adding or removing a field in the example means
// changing this table too.
const HandsetField handsetFields[] = {
    {"ARFCN", false},
    {"C1", true},
    {"C2", true},
    {"RxLev", true},
    {"BSIC_NCC", false},
    {"BSIC_BCC", false},
    {"DSC", false},
    {"TxLev", false},
    {"Time_Slot", false},
    {"RX_Level_Full", false},
    {"RX_Level_Sub", false},
    {"RLT", false},
    {"TAV", true},
    {"RX_Qual_Full", true},
    {"RX_Qual_Sub", true},
    {"LAC", false},
    {"CBA", false},
    {"CBQ", false},
    {"G_No_Of_Timeslots", false},
    {"G_NMO", false},
    {"G_Split_Paging", true},
    {"G_Packet_Access", false},
    {"G_CBA", false},
    {"G_RAC", false},
    {"G_TAV", false},
    {"G_DSC", false},
    {"G_C31", false},
    {"G_C32", false},
    {"NC_NUM", false},
    {"NC_ARFCN", false},
    {"NC_C1", true},
    {"NC_C2", true},
    {"NC_RxLev", true},
    {"NC_NCC", false},
    {"NC_BCC", false},
    {"NC_Cell_ID", false},
    {"NC_LAC", false},
    {"NC_Frame_Offset", false},
    {"NC_Time_Alignment", false},
    {"NC_Cell_Bar_Access", false},
    {"NC_CBQ", false},
    {"LP_Repeat", true},
    {"LP_Update_Interval", true},
    {"LP_MCC", false},
    {"LP_MNC", false},
    {"LP_TMSI", false},
    {"PLMN_Retries", false},
    {"PLMN_ReEstablishment", false},
    {"PLMN_TxPwrMax", false},
    {"PLMN_RxLevMin", false},
    {"PLMN_ReleaseCause", false},
    {"CHD_Cipher_Status", true},
    {"CHD_Hopping_Channels", false},
    {"CHD_HSN", false},
    {"CHD_DTX_Status", true},
    {"PWR_Classmark2", false},
    {"PWR_Rev_Lev", false},
    {"PWR_ES_Ind", false},
    {"PWR_A5_1", false},
    {"PWR_RF_Power_Cap", false},
    {"PWR_PS_Cap", false},
    {"PWR_SS_Screen", false},
    {"PWR_SM_Cap", false},
    {"PWR_Freq_Cap", false},
    {"PWR_Class_3", false},
    {"PWR_CMSP", false},
    {"PWR_A5_3", false},
    {"PWR_A5_2", false},
    {"PWR_Classmark3", false},
    {"PWR_MB_Sub", false},
    {"PWR_A5_7", false},
    {"PWR_A5_6", false},
    {"PWR_A5_5", false},
    {"PWR_A5_4", false},
    {"PWR_V_Radio_CAP_2", false},
    {"PWR_Radio_CAP_2", false},
    {"PWR_V_Radio_CAP_1", false},
    {"PWR_Radio_CAP_1", false},
    {"PWR_VR_Support", false},
    {"PWR_R_Support", false},
    {"PWR_VMS_Class", false},
    {"PWR_MS_Class", false},
    {"PWR_UCS2", false},
    {"PWR_Ext_Meas_Cap", false},
    {"PWR_V_Meas_Cap", false},
    {"PWR_SW_Time", false},
    {"PWR_SWS_Time", false},
    {"ID_DUMMY1", false},
    {"ID_IMEISV", false},
    {"ID_DUMMY2", false},
    {"ID_IMSI", false},
    {"ID_DUMMY3", false},
    {"ID_TMSI", false},
};

} // namespace

TEST_F(ExampleDefinitionTest, exampleValidatesAgainstItsSchema)
{
    DefinitionCollector collector;
    parseExample(collector);
    EXPECT_TRUE(collector.problems.empty()) << ::testing::PrintToString(collector.problems);
    EXPECT_EQ(collector.pages, 7);
}

// Each fragment is placed in a page and validated against the schema file; what names the case in
// a failure message. The valid cases keep the schema from passing the test by rejecting too much.
TEST_F(ExampleDefinitionTest, schemaRejectsWhatTheProgramWouldMisread)
{
    struct Case {
        const char* what;
        const char* body; // inside <GuiDefinition><Page>
        bool valid;
    };
    // The first case shows where the schema must be lenient: blanks before colour numbers, an
    // argument after "bell", and "TRUE" as a threshold's history flag. The same capitals on an
    // item's own flag are rejected further down.
    const Case cases[] = {
        {"a well-formed page", R"(<Label row="0" column="0" label_id="RxLev"/>
            <TextItem row="0" column="1" item_id="RxLev" background_color="0xff, 0, 0">
              <Threshold expression="$ &lt; -100" action="bell=loud" add_to_history="TRUE"/>
            </TextItem>
            <GuiVector type="row" row="1" column="1" length="6"><TextItem item_id="NC_ARFCN"/></GuiVector>)",
         true},
        {"a frame's vector element directly in a page",
         R"(<Vector type="row" length="2"><TextItem item_id="A"/></Vector>)", false},
        {"a page's vector element inside a frame",
         R"(<LabelFrame><GuiVector length="2"><TextItem item_id="A"/></GuiVector></LabelFrame>)", false},
        {"a vector with two templates",
         R"(<GuiVector length="2"><TextItem item_id="A"/><TextItem item_id="B"/></GuiVector>)", false},
        {"a label without caption", R"(<Label row="0" column="0"/>)", false},
        {"a text item without identifier", R"(<TextItem row="0" column="0"/>)", false},
        {"a colour name in capitals", R"(<Label label_id="x" text_color="Red"/>)", false},
        {"two colour numbers", R"(<Label label_id="x" background_color="255,0"/>)", false},
        // A leading 0 makes a number octal, where 8 and 9 end it.
        {"a colour number 08", R"(<Label label_id="x" text_color="08,0,0"/>)", false},
        {"an action colour number 09",
         R"(<TextItem item_id="A"><Threshold action="bgcolor=255,09,0"/></TextItem>)", false},
        {"octal and hexadecimal colour numbers", R"(<Label label_id="x" text_color="017,0x1f,0"/>)", true},
        {"an item history flag in capitals", R"(<TextItem item_id="A" add_to_history="TRUE"/>)", false},
        {"an action kind in capitals", R"(<TextItem item_id="A"><Threshold action="Bell"/></TextItem>)",
         false},
        {"an unknown action colour",
         R"(<TextItem item_id="A"><Threshold action="textcolor=pink"/></TextItem>)", false},
        {"a child of a label", R"(<Label label_id="x"><Label label_id="y"/></Label>)", false},
    };
    const std::string schema = exampleDir + "KVTGuiDefinition.xsd";
    for (const Case& c : cases) {
        const std::string document =
            std::string("<GuiDefinition><Page title=\"t\">") + c.body + "</Page></GuiDefinition>";
        // The source reads from document's buffer without taking it over, so document has to live
        // until parse() returns.
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(document.data()), document.size(), "case");
        // New for each case, so that reports from one fragment cannot count against the next.
        DefinitionCollector collector;
        parse(source, collector, schema);
        EXPECT_EQ(collector.problems.empty(), c.valid)
            << c.what << ": " << ::testing::PrintToString(collector.problems);
    }
}

TEST_F(ExampleDefinitionTest, exampleShowsExactlyTheHandsetFieldsAndTheirTexts)
{
    // Both sides are sets, so an item that appears in several places of the example counts once.
    std::set<std::string> expected;
    for (const HandsetField& field : handsetFields) {
        expected.insert(field.name);
        if (field.hasText)
            expected.insert(std::string(field.name) + "_Trans");
    }
    DefinitionCollector collector;
    parseExample(collector);
    std::set<std::string> shown;
    for (const ItemSeen& item : collector.items)
        shown.insert(item.itemId);

    // The sets are compared in both directions, name by name, so a failure tells which field is
    // superfluous or missing.
    for (const std::string& name : shown)
        EXPECT_EQ(expected.count(name), 1u) << name << " is no handset field";
    for (const std::string& name : expected)
        EXPECT_EQ(shown.count(name), 1u) << name << " is not shown";
}

TEST_F(ExampleDefinitionTest, neighbourFieldsAreVectorsOfSixAndTheLayoutHasNoOverlaps)
{
    DefinitionCollector collector;
    parseExample(collector);
    // Without any items the loop below would pass without having checked anything.
    ASSERT_FALSE(collector.items.empty());
    for (const ItemSeen& item : collector.items) {
        // rfind with position 0 matches only at the start of the name. So NC_ARFCN and NC_C1_Trans
        // need a vector of 6, while NC_NUM, a single value despite its prefix, and RxLev need -1.
        const bool perCell = item.itemId.rfind("NC_", 0) == 0 && item.itemId != "NC_NUM";
        EXPECT_EQ(item.vectorLength, perCell ? 6 : -1) << item.itemId;
    }
    EXPECT_TRUE(collector.overlaps.empty()) << ::testing::PrintToString(collector.overlaps);
}

// Works in two passes: the first compiles the thresholds, groups the results by item and checks
// their actions; the second evaluates the compiled forms for the probe values.
TEST_F(ExampleDefinitionTest, exampleThresholdsCompileAndFireWhereTheirItemsNeedThem)
{
    DefinitionCollector collector;
    parseExample(collector);
    ASSERT_FALSE(collector.thresholds.empty());

    // item, value, whether some threshold of the item is in range for it
    struct Probe {
        const char* itemId;
        const char* value;
        bool inRange;
    };
    // The probes sit on both sides of a limit, such as -101 and -100 for RxLev. RLT is limited
    // below too: 3 is in range, but -1 is not. A blank value must not set off a threshold.
    const Probe probes[] = {
        {"RxLev", "-101", true},
        {"RxLev", "-100", false},
        {"RxLev", " ", false},
        {"NC_RxLev", "-108", true},
        {"NC_RxLev", "-60", false},
        {"CHD_Cipher_Status", "0", true},
        {"CHD_Cipher_Status", "1", false},
        {"CHD_Cipher_Status", " ", false},
        {"RLT", "3", true},
        {"RLT", "4", false},
        {"RLT", "-1", false},
        {"C1", "-1", true},
        {"C1", "0", false},
    };
    // An item may carry several thresholds, hence a list for each identifier.
    std::map<std::string, std::vector<std::string>> postfixByItem;
    for (const ThresholdSeen& threshold : collector.thresholds) {
        std::string postfix;
        const std::string& expression = threshold.attributes.at("expression");
        // 0 means success. The test stops at a failure because the postfix text would be of no use
        // to the probes.
        ASSERT_EQ(ExpressionEvaluator::compileExpression(expression, postfix), 0)
            << threshold.itemId << ": " << expression;
        postfixByItem[threshold.itemId].push_back(postfix);

        const std::string& action = threshold.attributes.at("action");
        // Splits at the first equals sign: "bgcolor=255,0,0" gives "bgcolor" and "255,0,0".
        // Without the sign, find() returns npos and substr() takes the whole text as the kind, so
        // a plain "bell" works.
        const std::string kind = action.substr(0, action.find('='));
        const std::string argument =
            action.find('=') == std::string::npos ? "" : action.substr(action.find('=') + 1);
        if (kind == "textcolor" || kind == "bgcolor") {
            COLORREF colour = 0;
            EXPECT_TRUE(ColorNames::parseColour(argument, colour)) << action;
        } else {
            EXPECT_TRUE(kind == "bell" || kind == "message") << action;
        }
    }
    for (const Probe& probe : probes) {
        bool inRange = false;
        // One matching threshold is enough. An item without thresholds gets an empty list from
        // operator[] and so counts as not in range.
        for (const std::string& postfix : postfixByItem[probe.itemId]) {
            int result = 0;
            // The return value tells whether the evaluation worked, result whether the condition
            // holds. A failed evaluation therefore counts as not in range.
            if (ExpressionEvaluator::evaluatePostfix(postfix, result, probe.value) == 0 && result != 0)
                inRange = true;
        }
        EXPECT_EQ(inRange, probe.inRange) << probe.itemId << " = \"" << probe.value << '"';
    }
}
