// A simulated drive recorded by a real KVT and replayed by another: the pages of the replay
// show, at each moment, the values the live pages showed (read through the accessibility
// names and values of the controls, as an automation tool reads them), as fast as possible,
// at the recorded pace and after a seek, and the History of the replay holds the live value rows.
//
// The live KVT is this program started again with --live (a child process whose KVT.ini sets
// "RecordFile"): it samples what its pages show at moments while it records and writes the
// samples to a file. A sample is taken only when two readings 100 ms apart agree and no value
// was delivered between them, so that its values are what the pages showed over that whole
// stretch of recording time. Each reading first writes the controls of every delivery made so
// far, so that it never lags behind what the recording holds.

#include "AppTestSupport.h"
#include "EchoingOkPresenter.h"
#include "RecordingRows.h"

#include "app/BackendReplay.h"
#include "app/BackendSimulation.h"
#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/ProcessModel.h"
#include "gui/ControlSync.h"
#include "gui/GuiDefinition.h"
#include "gui/ItemObserver.h"
#include "session/RecordingControls.h"
#include "session/ReplayBar.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceHistory.h"
#include "tracelog/TraceListBox.h"
#include "tracelog/TraceListModel.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <map>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

using PageValues = std::map<QString, QString>;

// The drive: thirteen seconds of the simulation delivering every 200 ms, sampled every half
// second or so. The gap between the two readings of a sample fits between two deliveries, and is long
// enough for a replay at the recorded pace to be seen inside it.
constexpr int kRecordSeconds = 13;
constexpr int kSimulationIntervalMs = 200;
constexpr int kSampleGapMs = 100;
constexpr int kSampleEveryMs = 350;

// Every control with an accessible name: its name (and role, as a label may carry an item's
// name) against its accessible value and checked state, once every delivery made so far has
// reached its control.
PageValues shownValues()
{
    ControlSync::syncWaiting();
    PageValues values;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->accessibleName().isEmpty())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->role() == QAccessible::Client)
            continue;
        const QString key = accessible->text(QAccessible::Name) + "#" + QString::number(accessible->role());
        values[key] = accessible->text(QAccessible::Value) + (accessible->state().checked ? " [x]" : "");
    }
    return values;
}

struct Sample {
    std::int64_t fromUs = 0; // recording time of the first reading
    std::int64_t toUs = 0;   // and of the second
    PageValues values;
};

QJsonObject toJson(const Sample& sample)
{
    QJsonObject values;
    for (const auto& [name, value] : sample.values)
        values[name] = value;
    return {
        {"from", QString::number(sample.fromUs)}, {"to", QString::number(sample.toUs)}, {"values", values}};
}

Sample fromJson(const QJsonObject& object)
{
    Sample sample{object["from"].toString().toLongLong(), object["to"].toString().toLongLong(), {}};
    const QJsonObject values = object["values"].toObject();
    for (auto entry = values.begin(); entry != values.end(); ++entry)
        sample.values[entry.key()] = entry.value().toString();
    return sample;
}

// ---- The live KVT ----

// Counts what the items receive, on the delivering thread, beside the recording.
class DeliveryCounter : public ItemObserver {
  public:
    DeliveryCounter() { GuiDefinition::instance().addObserver(this); }
    ~DeliveryCounter() override { GuiDefinition::instance().removeObserver(this); }
    DeliveryCounter(const DeliveryCounter&) = delete;
    DeliveryCounter& operator=(const DeliveryCounter&) = delete;

    std::int64_t count() const { return count_.load(); }

    void valueDelivered(const std::string&, int, const std::string&) override { ++count_; }
    void colourChanged(const std::string&, int, bool, COLORREF, ColourSource) override { ++count_; }

  private:
    std::atomic<std::int64_t> count_{0};
};

// Takes a sample (two agreeing readings with no delivery between them) every kSampleEveryMs
// while recording. After `seconds` the simulation stops delivering, so that the drive ends
// quietly and its last sample is the state the recording ends in; then the recording ends and
// the samples are written as JSON to `output`.
class LiveSampler : public QObject {
  public:
    LiveSampler(CKVTApp& kvt, int seconds, QString output)
        : kvt_(kvt), seconds_(seconds), output_(std::move(output))
    {
        clock_.start();
        QTimer::singleShot(2 * kSimulationIntervalMs, this, [this] { firstReading(); });
    }

  private:
    const RecordingWriter& writer() const
    {
        return kvt_.mainFrame()->recordingControls()->recorder().writer();
    }

    bool isLast() const { return clock_.elapsed() >= seconds_ * 1000; }

    void firstReading()
    {
        if (isLast() && !quiet_) {
            // The tick under way, if any, ends well within an interval.
            BackendSimulation::storeItemList(nullptr);
            quiet_ = true;
            QTimer::singleShot(kSimulationIntervalMs, this, [this] { firstReading(); });
            return;
        }
        pending_ = {writer().elapsedUs(), 0, shownValues()};
        deliveriesAtFirst_ = counter_.count();
        QTimer::singleShot(kSampleGapMs, this, [this] { secondReading(); });
    }

    void secondReading()
    {
        PageValues again = shownValues();
        const std::int64_t deliveries = counter_.count();
        if (again != pending_.values || deliveries != deliveriesAtFirst_) {
            QTimer::singleShot(25, this, [this] { firstReading(); }); // a delivery came between
            return;
        }
        pending_.toUs = writer().elapsedUs();
        samples_.append(toJson(pending_));
        if (!quiet_) {
            QTimer::singleShot(kSampleEveryMs, this, [this] { firstReading(); });
            return;
        }
        kvt_.mainFrame()->recordingControls()->action()->trigger(); // ends the recording now
        QFile file(output_);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(samples_).toJson());
        kvt_.mainFrame()->close();
    }

    CKVTApp& kvt_;
    int seconds_;
    QString output_;
    QElapsedTimer clock_;
    DeliveryCounter counter_;
    Sample pending_;
    std::int64_t deliveriesAtFirst_ = 0;
    bool quiet_ = false;
    QJsonArray samples_;
};

int runLive(int argc, char* argv[], int seconds, const QString& output)
{
    QApplication application(argc, argv);
    EchoingOkPresenter presenter;
    MessagePresenter::install(&presenter);
    CKVTApp kvt;
    if (!kvt.initInstance())
        return kvt.exitCode();
    if (!kvt.mainFrame()->recordingControls()->isRecording())
        return 3;
    LiveSampler sampler(kvt, seconds, output);
    return QApplication::exec();
}

// ---- The replay, in this process ----

std::vector<std::string> replayedValueRows()
{
    std::vector<std::string> rows;
    const TraceListModel& model = theHistoryLog.view()->list()->traceModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        // Past its limit the window keeps its first rows, its notice of deleted rows and then
        // the latest rows: only those after the notice follow on from each other.
        if (model.isNoticeAt(row))
            rows.clear();
        if (const auto* history = dynamic_cast<const TraceHistory*>(model.eventAt(row)))
            rows.push_back(history->text);
    }
    return rows;
}

// The first control of the live pages whose value the replay shows otherwise, for a readable
// failure; empty when all agree. (The replay has controls of its own, its replay bar.)
std::string firstDifference(const PageValues& live, const PageValues& replay)
{
    for (const auto& [name, value] : live) {
        const auto found = replay.find(name);
        const QString shown = found == replay.end() ? "<missing>" : found->second;
        if (shown != value)
            return (name + ": live " + value + ", replay " + shown).toStdString();
    }
    return "";
}

class RecordReplayEndToEnd : public testing::Test {
  protected:
    void SetUp() override
    {
        const QDir examples(QStringLiteral(KVT_SOURCE_DIR "/examples"));
        for (const QString& name : {QString("KVTGuiDefinition.xml"), QString("KVTGuiDefinition.xsd")})
            ASSERT_TRUE(QFile::copy(examples.filePath(name), work_.path() + "/" + name));
    }

    // Records with the live KVT; the samples it took.
    std::vector<Sample> recordLive()
    {
        work_.write("KVT.ini", settingsText("SingleProcess", "Simulation",
                                            "  <SimulationInterval>" + std::to_string(kSimulationIntervalMs) +
                                                "</SimulationInterval>\n"
                                                "  <RecordFile>drive.kvtrec</RecordFile>\n"));
        QProcess live;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", work_.path() + "/config");
        live.setProcessEnvironment(environment);
        live.setWorkingDirectory(work_.path());
        live.setProcessChannelMode(QProcess::ForwardedChannels);
        live.start(QCoreApplication::applicationFilePath(),
                   {"--live", QString::number(kRecordSeconds), work_.path() + "/samples.json"});
        std::vector<Sample> samples;
        if (!live.waitForFinished((kRecordSeconds + 60) * 1000) ||
            live.exitStatus() != QProcess::NormalExit || live.exitCode() != 0) {
            ADD_FAILURE() << "the live KVT ended with " << live.exitCode() << ": "
                          << live.errorString().toStdString();
            return samples;
        }
        QFile file(work_.path() + "/samples.json");
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue& sample : QJsonDocument::fromJson(file.readAll()).array())
                samples.push_back(fromJson(sample.toObject()));
        }
        return samples;
    }

    WorkingDirectory work_;
};

TEST_F(RecordReplayEndToEnd, replayShowsWhatTheLivePagesShowedFastAtPaceAndAfterASeek)
{
    const std::vector<Sample> samples = recordLive();
    ASSERT_GE(samples.size(), 20u) << "the live KVT took too few samples";
    const std::string recording = (work_.path() + "/drive.kvtrec").toStdString();
    const std::vector<std::string> liveRows =
        recordingRows(recording, "SELECT text FROM history WHERE kind = 'History' ORDER BY seq");
    ASSERT_GT(liveRows.size(), 100u);

    work_.write("KVT.ini",
                settingsText("SingleProcess", "Replay", "  <ReplayFile>drive.kvtrec</ReplayFile>\n"));
    ScriptedMessagePresenter presenter;
    CKVTApp app;
    ASSERT_TRUE(app.initInstance());
    ReplayFeed* replay = nullptr;
    ASSERT_TRUE(eventually(
        [&] {
            auto* backend = dynamic_cast<BackendReplay*>(getBackendIfCreated());
            replay = backend != nullptr ? &backend->feed() : nullptr;
            return replay != nullptr && replay->isReady();
        },
        10000ms));

    // As fast as possible: at the end the pages show what they showed when the recording ended.
    // Chosen on the replay bar, as a user does (the bar hands its choice to the backend).
    QComboBox* speed = app.mainFrame()->replayBar()->speedBox();
    speed->setCurrentIndex(speed->findData(0.0));
    ASSERT_TRUE(eventually([&] { return replay->speed() == 0.0; }, 5000ms));
    ASSERT_TRUE(eventually([&] { return replay->hasFinished(); }, 60000ms))
        << "reached " << replay->positionUs() << " of " << replay->durationUs() << " us";
    // Once the posted updates of the last deliveries have run: the History holds the last
    // value row of the drive.
    EXPECT_TRUE(eventually(
        [&] {
            const std::vector<std::string> rows = replayedValueRows();
            return !rows.empty() && rows.back() == liveRows.back();
        },
        5000ms));
    std::string difference;
    const auto pagesShow = [&](const Sample& sample) {
        return [&difference, &sample] {
            difference = firstDifference(sample.values, shownValues());
            return difference.empty();
        };
    };
    EXPECT_TRUE(eventually(pagesShow(samples.back()), 300ms)) << difference;
    // The History window keeps its latest rows up to its limit: the replay's value rows are the
    // live ones (all of them, or the latest of them), each once and in order.
    const std::vector<std::string> replayRows = replayedValueRows();
    ASSERT_GE(replayRows.size(), std::min<std::size_t>(liveRows.size(), 100u));
    ASSERT_LE(replayRows.size(), liveRows.size());
    EXPECT_TRUE(std::equal(replayRows.begin(), replayRows.end(),
                           liveRows.end() - static_cast<std::ptrdiff_t>(replayRows.size())))
        << "replay: " << replayRows.size() << " value rows from " << replayRows.front()
        << "; live: " << liveRows.size();

    // A seek to the middle shows the values of that moment.
    const Sample& middle = samples[samples.size() / 2];
    const std::int64_t middleUs = (middle.fromUs + middle.toUs) / 2;
    replay->seek(middleUs);
    ASSERT_TRUE(
        eventually([&] { return !replay->hasFinished() && replay->positionUs() == middleUs; }, 5000ms));
    EXPECT_TRUE(eventually(pagesShow(middle), 300ms)) << difference;

    // At the recorded pace from there: at the moments of the next samples the pages show them.
    speed->setCurrentIndex(speed->findData(1.0));
    ASSERT_TRUE(eventually([&] { return replay->speed() == 1.0; }, 5000ms));
    replay->play();
    const std::int64_t stretchEndUs = std::min(middleUs + 2500000, replay->durationUs());
    std::vector<const Sample*> due;
    for (const Sample& sample : samples) {
        if (sample.fromUs > middleUs + 100000 && sample.toUs < stretchEndUs)
            due.push_back(&sample);
    }
    ASSERT_GE(due.size(), 2u);
    std::map<const Sample*, std::string> unmatched;
    for (const Sample* sample : due)
        unmatched[sample] = "never reached";
    ASSERT_TRUE(eventually(
        [&] {
            const std::int64_t position = replay->positionUs();
            for (const Sample* sample : due) {
                // Inside the sample's stretch, clear of the deliveries just before it.
                if (unmatched.count(sample) == 0 || position < sample->fromUs + 30000 ||
                    position > sample->toUs - 10000)
                    continue;
                const std::string difference = firstDifference(sample->values, shownValues());
                if (difference.empty())
                    unmatched.erase(sample);
                else
                    unmatched[sample] = difference;
            }
            return position >= stretchEndUs;
        },
        30000ms));
    for (const auto& [sample, why] : unmatched)
        ADD_FAILURE() << "at " << sample->fromUs << " us: " << why;
    EXPECT_TRUE(presenter.texts().empty());

    app.mainFrame()->close();
    EXPECT_TRUE(eventually([&] { return !app.mainFrame()->isVisible(); }, 5000ms));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--live") == 0)
        return runLive(argc, argv, std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
