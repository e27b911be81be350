#include "DisplayTestSupport.h"

#include "gui/ExprEval.h"
#include "gui/TextItem.h"
#include "tracelog/HistoryLogLink.h"

#include "tests/support/ScriptedMessagePresenter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path examples = fs::path(KVT_SOURCE_DIR) / "examples";

// Every item the module engine delivers.
const std::set<std::string> modemItems = {
    "modem.maker",   "modem.model",   "modem.revision", "modem.imei",  "modem.dialect",  "net.operator",
    "net.act",       "reg.cs",        "reg.ps",         "reg.eps",     "sig.csq_dbm",    "sig.ber",
    "sig.rxlev_dbm", "sig.rscp_dbm",  "sig.ecno_db",    "sig.rsrq_db", "sig.rsrp_dbm",   "cell.rat",
    "cell.state",    "cell.mcc",      "cell.mnc",       "cell.lac",    "cell.tac",       "cell.id",
    "cell.channel",  "cell.band",     "cell.bsic",      "cell.pci",    "cell.rxlev_dbm", "cell.rsrp_dbm",
    "cell.rsrq_db",  "cell.rssi_dbm", "cell.sinr_db",   "cell.c1",     "cell.c2",        "cell.ta",
    "cell.rxqual",   "nb.rat",        "nb.channel",     "nb.bsic",     "nb.pci",         "nb.lac",
    "nb.id",         "nb.rxlev_dbm",  "nb.rsrp_dbm",    "nb.rsrq_db",  "nb.c1",          "nb.c2",
};
// The cell watch's items, on the module's page.
const std::set<std::string> watchItems = {"watch.count", "watch.last"};
// The position source's items, on a page of their own.
const std::set<std::string> positionItems = {"gps.fix",   "gps.lat",       "gps.lon",
                                             "gps.alt_m", "gps.speed_kmh", "gps.track_deg",
                                             "gps.eph_m", "gps.time",      "gps.sats_used"};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The modem example laid out as the run scripts lay it out (the folder's files beside the
// shared schema), in a folder of the test's own; definitionText replaces the GUI definition.
class RunFolder {
  public:
    explicit RunFolder(const std::string& definitionText = {})
        : path_(fs::temp_directory_path() / ("kvt-modem-example-" + std::to_string(::getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
        fs::copy(examples / "modem", path_, fs::copy_options::recursive);
        fs::copy_file(examples / "KVTGuiDefinition.xsd", path_ / "KVTGuiDefinition.xsd");
        if (!definitionText.empty())
            std::ofstream(path_ / "KVTGuiDefinition.xml", std::ios::trunc) << definitionText;
    }
    ~RunFolder() { fs::remove_all(path_); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Loads the definition with the real loader from inside the folder, as start-up does, so
    // that the schema it names is found and checked.
    std::unique_ptr<OpenDefinition> open() const
    {
        const fs::path previous = fs::current_path();
        fs::current_path(path_);
        auto opened = std::make_unique<OpenDefinition>("KVTGuiDefinition.xml", true);
        fs::current_path(previous);
        return opened;
    }

  private:
    fs::path path_;
};

class ModemExample : public ::testing::Test {
  protected:
    void SetUp() override
    {
        opened_ = folder_.open();
        ASSERT_TRUE(opened_->loaded);
        ASSERT_TRUE(boxes_.texts().empty()) << boxes_.texts().front();
    }

    GuiDefinition& definition() { return opened_->definition; }

    TextItem* textItem(const std::string& id, int index)
    {
        return dynamic_cast<TextItem*>(opened_->item(id, index));
    }

    void deliver(const std::string& id, int index, const std::string& value)
    {
        definition().updateItem(id, value, index);
        settle();
    }

    ScriptedMessagePresenter boxes_;
    CapturedLog history_{theHistoryLog};
    RunFolder folder_;
    std::unique_ptr<OpenDefinition> opened_;
};

TEST(ModemExampleSchema, TheDefinitionNamesTheSchemaThatRejectsAFault)
{
    // The same file with one item flag the schema refuses: the loader must report it, which
    // shows that loading the example really checks it against the schema.
    std::string faulty = readFile(examples / "modem" / "KVTGuiDefinition.xml");
    const std::size_t flag = faulty.find("add_to_history=\"true\"");
    ASSERT_NE(flag, std::string::npos);
    faulty.replace(flag, 21, "add_to_history=\"TRUE\"");
    ScriptedMessagePresenter boxes;
    RunFolder folder(faulty);
    folder.open();
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts().front().find("TRUE"), std::string::npos) << boxes.texts().front();
}

TEST_F(ModemExample, ShowsEveryModemPositionAndWatchItemAndNothingElseOnFivePages)
{
    EXPECT_EQ(definition().pageCount(), 5);
    const std::vector<std::string> names = *definition().getItemNames();
    const std::set<std::string> shown(names.begin(), names.end());
    for (const std::string& name : shown)
        EXPECT_EQ(modemItems.count(name) + positionItems.count(name) + watchItems.count(name), 1u)
            << name << " is no item of a source";
    for (const std::set<std::string>& items : {modemItems, positionItems, watchItems}) {
        for (const std::string& name : items)
            EXPECT_EQ(shown.count(name), 1u) << name << " is not shown";
    }
    for (const std::set<std::string>& scalars : {positionItems, watchItems}) {
        for (const std::string& name : scalars)
            EXPECT_FALSE(definition().findItems(name, -1).empty()) << name;
    }

    for (const std::string& name : modemItems) {
        const bool perNeighbour = name.rfind("nb.", 0) == 0;
        EXPECT_EQ(definition().findItems(name, -1).empty(), perNeighbour) << name;
        EXPECT_EQ(definition().findItems(name, 7).empty(), !perNeighbour) << name << "[7]";
        EXPECT_TRUE(definition().findItems(name, 8).empty()) << name << "[8]";
    }
}

// Good values turn the text green, poor ones the background red, the middle and a blank value
// leave both as they are; a jump straight from poor to good must not leave the red behind.
TEST_F(ModemExample, LevelsAreColouredByTheirQualityBands)
{
    struct Levels {
        const char* itemId;
        int index;
        const char* good;
        const char* middle;
        const char* poor;
    };
    const Levels levels[] = {
        {"cell.rsrp_dbm", -1, "-80", "-100", "-101"}, {"cell.rsrq_db", -1, "-9.5", "-15", "-16.5"},
        {"cell.sinr_db", -1, "13", "0", "-1"},        {"cell.rxlev_dbm", -1, "-70", "-85", "-101"},
        {"nb.rsrp_dbm", 7, "-62", "-90", "-120"},     {"nb.rsrq_db", 0, "-3", "-12", "-20"},
        {"nb.rxlev_dbm", 3, "-50", "-71", "-110"},    {"sig.rsrp_dbm", -1, "-44", "-81", "-140"},
        {"sig.rsrq_db", -1, "-10", "-14.5", "-19.5"}, {"sig.rxlev_dbm", -1, "-48", "-100", "-110"},
    };
    const COLORREF green = RGB(0, 128, 0);
    const COLORREF red = RGB(255, 128, 128);
    for (const Levels& level : levels) {
        TextItem* item = textItem(level.itemId, level.index);
        ASSERT_NE(item, nullptr) << level.itemId;
        const COLORREF plainText = item->edit()->textColor();
        const COLORREF plainBackground = item->edit()->backgroundColor();
        struct Step {
            const char* value;
            COLORREF text;
            COLORREF background;
        };
        const Step steps[] = {
            {level.good, green, plainBackground}, {level.poor, plainText, red},
            {level.good, green, plainBackground}, {level.middle, plainText, plainBackground},
            {level.poor, plainText, red},         {"", plainText, plainBackground},
            {level.good, green, plainBackground}, {"", plainText, plainBackground},
        };
        for (const Step& step : steps) {
            deliver(level.itemId, level.index, step.value);
            EXPECT_EQ(item->edit()->textColor(), step.text)
                << item->fullName() << " = \"" << step.value << "\": text colour";
            EXPECT_EQ(item->edit()->backgroundColor(), step.background)
                << item->fullName() << " = \"" << step.value << "\": background";
        }
    }
}

// Registration states are texts, which thresholds cannot read; the numeric operator blanks
// when the module loses its registration, and its threshold rings the bell then.
TEST_F(ModemExample, LosingTheOperatorRingsTheBellOnce)
{
    TextItem* operatorItem = textItem("net.operator", -1);
    ASSERT_NE(operatorItem, nullptr);
    const auto& thresholds = operatorItem->thresholds();
    ASSERT_EQ(thresholds.size(), 1u);
    EXPECT_EQ(thresholds.front()->actionType(), ExprEval::ACTION_BELL);

    for (const char* value : {"26201", "", "", "26201", "Telekom.de"})
        deliver("net.operator", -1, value);
    const std::vector<std::string> rows = history_.texts();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Item net.operator in trigger range value="), 1)
        << ::testing::PrintToString(rows);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Item net.operator out of trigger range value=26201"), 1)
        << ::testing::PrintToString(rows);
}

// The History reads as a drive log: registration, technology, operator and cell changes.
TEST_F(ModemExample, RegistrationAndCellChangesGoToTheHistory)
{
    struct Change {
        const char* itemId;
        const char* from;
        const char* to;
    };
    const Change changes[] = {
        {"reg.eps", "home", "searching"}, {"reg.cs", "roaming", "not registered"},
        {"reg.ps", "home", "denied"},     {"net.act", "LTE", "GSM"},
        {"cell.rat", "LTE", "GSM"},       {"cell.id", "38043662", "47385"},
        {"cell.tac", "15049", ""},        {"cell.lac", "56401", "56402"},
    };
    for (const Change& change : changes) {
        deliver(change.itemId, -1, change.from);
        deliver(change.itemId, -1, change.to);
    }
    // A level is not a drive-log entry.
    deliver("cell.rsrp_dbm", -1, "-85");
    const std::vector<std::string> rows = history_.texts();
    for (const Change& change : changes) {
        for (const char* value : {change.from, change.to}) {
            const std::string row = std::string(change.itemId) + " = " + value;
            EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
        }
    }
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "cell.rsrp_dbm = -85"), rows.end());
}

} // namespace
