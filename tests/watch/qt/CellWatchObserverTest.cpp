// The cell watch as an observer of a real GUI definition's deliveries: the rules run at each
// update end with the clock's time, an alert becomes a History line and then the watch items,
// and "0" shows before the first alert.
#include "watch/qt/CellWatchObserver.h"

#include "gui/GuiDefinition.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceEvent.h"
#include "tracelog/TraceListBox.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "watch-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Every delivery the definition passes to its observers, as "id[index]=value".
class DeliveryList : public ItemObserver {
  public:
    void valueDelivered(const std::string& itemId, int index, const std::string& text) override
    {
        deliveries.push_back(itemId + "[" + std::to_string(index) + "]=" + text);
    }
    void colourChanged(const std::string&, int, bool, COLORREF, ColourSource) override {}
    void updateEnded() override { deliveries.emplace_back("(update end)"); }

    std::vector<std::string> deliveries;
};

class CellWatchObserverTest : public testing::Test {
  protected:
    void SetUp() override
    {
        history_ = std::make_unique<TraceListBox>();
        theHistoryLog.attach(history_.get());
        watch_.setAlertSink([this](const CellWatchAlert& alert) { alerts_.push_back(alert); });
        // As a session recorder comes before the watch in the application.
        ASSERT_TRUE(definition_.addObserver(&seen_));
        ASSERT_TRUE(definition_.addObserver(&watch_));
    }
    void TearDown() override { theHistoryLog.detach(history_.get()); }

    // One GSM cycle of the serving cell 262-01 LAC 4711 CI 20113 on an ARFCN, then its end.
    void gsmCycle(const char* arfcn)
    {
        for (const auto& [id, value] :
             std::vector<std::pair<const char*, const char*>>{{"cell.rat", "GSM"},
                                                              {"cell.mcc", "262"},
                                                              {"cell.mnc", "01"},
                                                              {"cell.lac", "4711"},
                                                              {"cell.id", "20113"},
                                                              {"cell.channel", arfcn},
                                                              {"cell.bsic", "23"}})
            definition_.updateItem(id, value, -1);
        definition_.endUpdate();
    }

    std::vector<std::string> historyTexts()
    {
        QCoreApplication::processEvents();
        std::vector<std::string> texts;
        for (int row = 0; row < history_->rowCount(); ++row)
            texts.push_back(history_->eventAt(row)->getText().substr(10)); // after "%H:%M:%S  "
        return texts;
    }

    std::int64_t now_ = 0;
    QApplication& application_ = testApplication();
    GuiDefinition definition_;
    CellWatchObserver watch_{CellWatchSettings{}, definition_, [this] { return now_; }};
    DeliveryList seen_;
    std::unique_ptr<TraceListBox> history_; // made once the application is there
    std::vector<CellWatchAlert> alerts_;
};

TEST_F(CellWatchObserverTest, AnAlertIsAHistoryLineThenTheCountAndTheLastLine)
{
    gsmCycle("82");
    EXPECT_EQ(seen_.deliveries.back(), "watch.count[-1]=0") << "the count shows 0 before the first alert";
    seen_.deliveries.clear();
    now_ = 1000000;
    gsmCycle("90");
    const std::string line = "Cell on a new channel: 262-01 LAC 4711 CI 20113 was on ARFCN 82, now on 90";
    EXPECT_EQ(historyTexts(), std::vector<std::string>{"Cell watch: " + line});
    const std::vector<std::string> tail(seen_.deliveries.end() - 3, seen_.deliveries.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"(update end)", "watch.count[-1]=1", "watch.last[-1]=" + line}))
        << "the watch's items follow the update end that brought them";
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].timeUs, 1000000) << "the cycle carries the clock's time";
    EXPECT_EQ(watch_.alertCount(), 1);

    // The same cell on its new channel again: no alert, no item.
    seen_.deliveries.clear();
    gsmCycle("90");
    EXPECT_EQ(seen_.deliveries.back(), "(update end)");
    EXPECT_EQ(historyTexts().size(), 1u);
}

TEST_F(CellWatchObserverTest, DeliveriesWithoutAnUpdateEndRunNoRule)
{
    for (const char* arfcn : {"82", "90", "82"}) {
        definition_.updateItem("cell.rat", "GSM", -1);
        definition_.updateItem("cell.channel", arfcn, -1);
    }
    EXPECT_TRUE(alerts_.empty());
    EXPECT_EQ(std::count(seen_.deliveries.begin(), seen_.deliveries.end(), "watch.count[-1]=0"), 0);
}

} // namespace
