#include "app/CKVTApp.h"

#include "app/AppIcon.h"
#include "app/BackendReplay.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/HistoryMirror.h"
#include "app/IconCachingStyle.h"
#include "app/ItemListSink.h"
#include "app/ProcessModel.h"
#include "app/settings/SettingsFile.h"
#include "charts/ChartFeed.h"
#include "charts/ChartLauncher.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"
#include "gui/HistoryMenu.h"
#include "gui/Item.h"
#include "platform/MessagePresenter.h"
#include "platform/qt/QtMessagePresenter.h"
#include "platform/xml/XmlPlatform.h"
#include "position/GpsdServerAddress.h"
#include "position/PositionSource.h"
#include "session/RecordingControls.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceListBox.h"
#include "watch/qt/CellWatchAlertModel.h"
#include "watch/qt/CellWatchObserver.h"

#include <QApplication>
#include <QDateTime>
#include <QMdiArea>
#include <QPointer>
#include <QSettings>

#include <chrono>

namespace {
constexpr const char* kSettingsFileName = "KVT.ini";
constexpr const char* kDefaultGuiDefinitionFile = "KVTGuiDefinition.xml";
} // namespace

CKVTApp::CKVTApp() = default;

CKVTApp::~CKVTApp()
{
    if (cellWatch_ != nullptr)
        GuiDefinition::instance().removeObserver(cellWatch_.get());
    if (chartLauncher_ != nullptr)
        HistoryMenu::setChartHandler({});
    if (presenter_ != nullptr && MessagePresenter::installed() == presenter_.get())
        MessagePresenter::install(nullptr);
}

bool CKVTApp::initInstance()
{
    QApplication::setOrganizationName("Ostrel");
    QApplication::setApplicationName("KVT");
    QApplication::setWindowIcon(AppIcon::make());
    IconCachingStyle::install();
    if (MessagePresenter::installed() == nullptr) {
        presenter_ = std::make_unique<QtMessagePresenter>();
        MessagePresenter::install(presenter_.get());
    }
    mainFrame_ = std::make_unique<CMainFrame>();
    installCharts();

    xmlPlatform_ = std::make_unique<XmlPlatform>();
    if (!xmlPlatform_->ready()) {
        MessagePresenter::show("FATAL: Can't initialize XML Parser", MB_OK);
        exitCode_ = 1;
        return false;
    }
    // The command line opens nothing (a file named by --replay is played, not opened).
    SettingsFile::instance().load(kSettingsFileName, false);
    applyReplayFile();
    if (!loadDefinition()) {
        exitCode_ = 1;
        return false;
    }
    // Only a replay has the replay bar.
    if (isReplay())
        mainFrame_->showReplayBar();
    // The frame shows before its children are added: a child shown into a visible area costs
    // the same whatever the number of children, while showing the area with its children in
    // it runs every child's view of every other (quadratic in the number of pages).
    mainFrame_->restoreFromProfile();
    mainFrame_->show();
    QMdiSubWindow* firstPage = openPages();
    QMdiSubWindow* history = openHistoryWindow();
    // Maximising one child maximises whichever child is active later, as in any MDI program.
    history->showMaximized();

    // Before the item list reaches the backend, so that the recording holds every value.
    mainFrame_->recordingControls()->startFromPattern(
        SettingsFile::instance().lookup(SettingsFile::kRecordFileKey));
    startCellWatch();
    if (ItemListSink* sink = getItemListSink())
        sink->setItemList(GuiDefinition::instance().getItemNames());
    startPositionSource();
    if (firstPage != nullptr)
        mainFrame_->mdiArea()->setActiveSubWindow(firstPage);
    return true;
}

// gpsd's positions beside the backend, when "GpsdServer" names it. A replay has its positions
// in the recording, so it reads no live ones.
void CKVTApp::startPositionSource()
{
    const SettingsFile& settings = SettingsFile::instance();
    const std::string setting = settings.lookup(SettingsFile::kGpsdServerKey);
    if (setting.find_first_not_of(" \t\r\n") == std::string::npos || isReplay())
        return;
    KVTChannel* channel = getChannel();
    const std::optional<GpsdServerAddress> address = GpsdServerAddress::parse(setting);
    if (!address) {
        channel->traceLog("GpsdServer \"%s\" is not host:port: no positions", setting.c_str());
        return;
    }
    auto source = std::make_unique<PositionSource>(*address, *channel);
    source->start();
    mainFrame_->adoptPositionSource(std::move(source));
}

// The cell watch, when "CellWatch" is on: an observer of the deliveries (after the recorder,
// so that a recording holds an update end before the watch items it brought), and the View
// menu's window of its alerts.
void CKVTApp::startCellWatch()
{
    const SettingsFile& settings = SettingsFile::instance();
    const QString on = QString::fromStdString(settings.lookup(SettingsFile::kCellWatchKey)).trimmed();
    auto* alerts = new CellWatchAlertModel(CellWatchAlertModel::kDefaultLimit, mainFrame_.get());
    mainFrame_->addCellWatch(*alerts);
    if (on.compare("on", Qt::CaseInsensitive) != 0)
        return;
    CellWatchSettings watchSettings;
    watchSettings.homeMccs = CellWatchSettings::parseHomeMccs(settings.lookup(SettingsFile::kHomeMccKey));
    cellWatch_ = std::make_unique<CellWatchObserver>(std::move(watchSettings), GuiDefinition::instance(),
                                                     sessionClock());
    cellWatch_->setAlertSink([alerts = QPointer<CellWatchAlertModel>(alerts)](const CellWatchAlert& alert) {
        const QDateTime time = alertTime(alert);
        QMetaObject::invokeMethod(
            alerts.data(),
            [alerts, alert, time] {
                if (alerts != nullptr)
                    alerts->addAlert(alert, time);
            },
            Qt::QueuedConnection);
    });
    GuiDefinition::instance().addObserver(cellWatch_.get());
}

// Microseconds of the session: a monotonic clock from now on, or for a replay the recorded time
// of what the replay delivers, so that the watch sees the cycles as the live run did at any pace.
CellWatchObserver::Clock CKVTApp::sessionClock()
{
    if (isReplay()) {
        return [] {
            BackendReplay* replay = replayBackend();
            return replay != nullptr ? replay->feed().deliveryTimeUs() : 0;
        };
    }
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
}

// When an alert happened: now, or for a replay when the recording says it happened (only the
// replay's backend is a BackendReplay).
QDateTime CKVTApp::alertTime(const CellWatchAlert& alert)
{
    BackendReplay* replay = replayBackend();
    if (replay == nullptr)
        return QDateTime::currentDateTime();
    return QDateTime::fromMSecsSinceEpoch((replay->feed().startUnixUs() + alert.timeUs) / 1000);
}

BackendReplay* CKVTApp::replayBackend()
{
    return dynamic_cast<BackendReplay*>(getBackendIfCreated());
}

bool CKVTApp::isReplay()
{
    return QString::fromStdString(SettingsFile::instance().lookup(SettingsFile::kBackendModelKey))
               .compare("Replay", Qt::CaseInsensitive) == 0;
}

// A replay started from the command line plays its file whatever the settings name, and does
// not start the recording that "RecordFile" asks for a live session.
void CKVTApp::applyReplayFile() const
{
    if (replayFile_.empty())
        return;
    SettingsFile& settings = SettingsFile::instance();
    settings.override(SettingsFile::kBackendModelKey, "Replay");
    settings.override(SettingsFile::kReplayFileKey, replayFile_);
    settings.override(SettingsFile::kRecordFileKey, "");
}

std::string CKVTApp::definitionFileName()
{
    std::string fileName = SettingsFile::instance().lookup(SettingsFile::kGuiDefinitionFileKey);
    return fileName.empty() ? kDefaultGuiDefinitionFile : fileName;
}

bool CKVTApp::loadDefinition()
{
    GuiDefinitionLoader loader(GuiDefinition::instance());
    return loader.load(definitionFileName()) != nullptr;
}

// "Chart" in an item's menu charts it in the active chart window or a new one.
void CKVTApp::installCharts()
{
    CMainFrame* frame = mainFrame_.get();
    chartLauncher_ =
        std::make_unique<ChartLauncher>(*frame->mdiArea(), ChartFeed::instance(),
                                        [frame](QMdiSubWindow* window) { frame->addChildWindow(window); });
    HistoryMenu::setChartHandler([launcher = chartLauncher_.get()](const Item& item) {
        launcher->chart(item.itemId(), item.index(), item.fullName());
    });
}

QMdiSubWindow* CKVTApp::openPages()
{
    QList<QMdiSubWindow*> frames;
    const int pages = GuiDefinition::instance().pageCount();
    for (int page = 0; page < pages; ++page)
        frames.append(new CChildFrame(GuiDefinition::instance()));
    mainFrame_->addChildWindows(frames);
    return frames.isEmpty() ? nullptr : frames.front();
}

QMdiSubWindow* CKVTApp::openHistoryWindow()
{
    const int limit = SettingsFile::instance().lookupInt(SettingsFile::kLoggerLimitKey, 500);
    theDebugLog.createWindow(mainFrame_.get(), limit);
    QMdiSubWindow* history = theHistoryLog.openWindow(mainFrame_->mdiArea(), limit);
    mainFrame_->addChildWindow(history);
    if (CLogWindowView* view = theHistoryLog.view())
        new HistoryMirror(view->list()->model(), history);
    return history;
}
