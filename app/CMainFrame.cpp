#include "app/CMainFrame.h"

#include "app/AppIcon.h"
#include "app/BackendReplay.h"
#include "app/CAboutDlg.h"
#include "app/HistoryMirror.h"
#include "app/MdiTabBar.h"
#include "app/PrintRouter.h"
#include "app/ProcessModel.h"
#include "app/RecordedSession.h"
#include "app/SingleProcessModel.h"
#include "position/PositionSource.h"
#include "session/RecordingControls.h"
#include "session/RecordingFileActions.h"
#include "session/ReplayBar.h"
#include "tracelog/DebugLogLink.h"
#include "watch/qt/CellWatchAlertModel.h"
#include "watch/qt/CellWatchWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

CMainFrame::CMainFrame() : mdiArea_(new QMdiArea), tabBar_(new MdiTabBar(mdiArea_, nullptr))
{
    setWindowTitle("KVT");
    setAccessibleName("KVT");
    // Tool tips of the pages show also while another application is active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    mdiArea_->setViewMode(QMdiArea::SubWindowView);
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* centre = new QWidget;
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabBar_);
    layout->addWidget(mdiArea_, 1);
    setCentralWidget(centre);

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    recordingControls_ = new RecordingControls(this, fileMenu_, toolBar_, statusBar(), AppIcon::record(),
                                               currentRecordedSession);
    // Beside Record Session..., before the separator that follows it. The mirror file belongs
    // to the running session's History; a replay keeps its own.
    recordingFileActions_ = new RecordingFileActions(this, fileMenu_, fileMenu_->actions().value(1),
                                                     {HistoryMirror::kVariableName});
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] {
        updateMenus();
        scheduleTitleUpdate();
    });
    connect(this, &QWidget::windowTitleChanged, this, &CMainFrame::scheduleTitleUpdate);
    updateMenus();
    resize(1024, 768);
}

// The area and its children outlive this part of the frame (QWidget deletes them later): the
// area announces that no child is active any more and the children change title and state as
// they go, and none of that may reach the menus or the title of a frame that is gone.
CMainFrame::~CMainFrame()
{
    disconnect(mdiArea_, nullptr, this, nullptr);
    for (QMdiSubWindow* window : mdiArea_->subWindowList())
        disconnect(window, nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
}

void CMainFrame::createActions()
{
    printAction_ = new QAction("&Print...", this);
    printAction_->setShortcut(QKeySequence::Print);
    printAction_->setIcon(QIcon::fromTheme("document-print", AppIcon::printer()));
    printAction_->setToolTip("Print the active document");
    connect(printAction_, &QAction::triggered, this, &CMainFrame::printActiveWindow);

    printSetupAction_ = new QAction("Print Set&up...", this);
    connect(printSetupAction_, &QAction::triggered, this, [this] { PrintRouter::printSetup(this); });

    exitAction_ = new QAction("E&xit", this);
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);

    toolBarAction_ = new QAction("&Toolbar", this);
    toolBarAction_->setCheckable(true);
    toolBarAction_->setChecked(true);

    statusBarAction_ = new QAction("&Status Bar", this);
    statusBarAction_->setCheckable(true);
    statusBarAction_->setChecked(true);
    connect(statusBarAction_, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    showLoggerAction_ = new QAction(this);
    showLoggerAction_->setShortcut(QKeySequence("Ctrl+L"));
    showLoggerAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(showLoggerAction_, &QAction::triggered, this, &CMainFrame::toggleLogger);

    // One shortcut closes whichever child is active. The children's system menus show the keys
    // but do not register them: every action change scans all registered shortcuts, so a
    // registration per child makes adding a thousand pages quadratic.
    closeChildAction_ = new QAction(this);
    closeChildAction_->setShortcuts(QKeySequence::Close);
    connect(closeChildAction_, &QAction::triggered, mdiArea_, &QMdiArea::closeActiveSubWindow);
    addAction(closeChildAction_);

    helpTopicsAction_ = new QAction("&Help Topics", this);
    helpTopicsAction_->setEnabled(false); // nothing in the program offers help topics

    aboutAction_ = new QAction("&About KVT...", this);
    aboutAction_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    aboutAction_->setToolTip("About KVT");
    connect(aboutAction_, &QAction::triggered, this, &CMainFrame::showAbout);
}

void CMainFrame::createMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    fileMenu_ = file;
    file->addAction(printAction_);
    file->addAction(printSetupAction_);
    file->addSeparator();
    file->addAction(exitAction_);
    QMenu* view = menuBar()->addMenu("&View");
    viewMenu_ = view;
    view->addAction(toolBarAction_);
    view->addAction(statusBarAction_);
    view->addAction(showLoggerAction_);
    connect(view, &QMenu::aboutToShow, this, &CMainFrame::updateMenus);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(helpTopicsAction_);
    help->addSeparator();
    help->addAction(aboutAction_);
}

void CMainFrame::createToolBar()
{
    toolBar_ = addToolBar("Standard");
    toolBar_->setObjectName("StandardToolBar");
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setMovable(false);
    toolBar_->addAction(printAction_);
    toolBar_->addSeparator();
    toolBar_->addAction(aboutAction_);
    connect(toolBarAction_, &QAction::toggled, toolBar_, &QWidget::setVisible);
}

void CMainFrame::createStatusBar()
{
    statusBar()->showMessage("Ready");
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(indicator);
        pane->setEnabled(false);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(" SCRL "));
        statusBar()->addPermanentWidget(pane);
    }
}

void CMainFrame::showReplayBar()
{
    if (replayBar_ != nullptr)
        return;
    // The backend is made on the channel thread, possibly after the bar.
    replayBar_ = new ReplayBar(
        [] {
            auto* replay = dynamic_cast<BackendReplay*>(getBackendIfCreated());
            return replay != nullptr ? &replay->feed() : nullptr;
        },
        this);
    addToolBarBreak();
    addToolBar(replayBar_);
}

namespace {

void showShortcutsWithoutRegistering(QMdiSubWindow* window)
{
    if (window->systemMenu() == nullptr)
        return;
    for (QAction* action : window->systemMenu()->actions()) {
        if (action->shortcut().isEmpty())
            continue;
        action->setText(action->text() + QLatin1Char('\t') +
                        action->shortcut().toString(QKeySequence::NativeText));
        action->setShortcuts({});
    }
}

} // namespace

void CMainFrame::addChildWindow(QMdiSubWindow* window)
{
    addChildWindows({window});
}

// Each child that shows enabled is activated, and every activation walks all the children
// already in the area (quadratic in the number of pages); a child elides its title again on
// every change of its frame. So the children come in disabled and untitled, and get their
// titles and are enabled once all of them are in; the last one is then activated, as it
// would have been by showing it last.
void CMainFrame::addChildWindows(const QList<QMdiSubWindow*>& windows)
{
    if (windows.isEmpty())
        return;
    QStringList titles;
    QList<QMdiSubWindow*> disabled;
    for (QMdiSubWindow* window : windows) {
        showShortcutsWithoutRegistering(window);
        titles.append(window->windowTitle());
        window->setWindowTitle(QString());
        if (window->isEnabled()) {
            window->setEnabled(false);
            disabled.append(window);
        }
        if (window->mdiArea() != mdiArea_)
            mdiArea_->addSubWindow(window);
        window->show();
    }
    for (qsizetype i = 0; i < windows.size(); ++i) {
        windows[i]->setWindowTitle(titles[i]);
        connect(windows[i], &QWidget::windowTitleChanged, this, &CMainFrame::scheduleTitleUpdate);
        connect(windows[i], &QMdiSubWindow::windowStateChanged, this, &CMainFrame::scheduleTitleUpdate);
    }
    for (QMdiSubWindow* window : disabled)
        window->setEnabled(true);
    mdiArea_->setActiveSubWindow(windows.back());
    if (windows.size() == 1)
        tabBar_->addWindow(windows.front());
    else
        tabBar_->addWindows(windows);
}

// With no child window active the menus offer what the frame alone can do (print setup);
// with one they offer the logger switch instead.
void CMainFrame::updateMenus()
{
    const bool childActive = mdiArea_->activeSubWindow() != nullptr;
    printSetupAction_->setVisible(!childActive);
    showLoggerAction_->setVisible(childActive);
    printAction_->setEnabled(childActive && PrintRouter::canPrint(mdiArea_->activeSubWindow()));
    showLoggerAction_->setText(QString::fromStdString(theDebugLog.menuText()));
}

QString CMainFrame::frameTitle() const
{
    const QMdiSubWindow* active = mdiArea_->activeSubWindow();
    if (active == nullptr)
        return QStringLiteral("KVT");
    const QString title = MdiTabBar::tabTextFor(active->windowTitle());
    return active->isMaximized() ? "KVT - [" + title + "]" : "KVT - " + title;
}

void CMainFrame::scheduleTitleUpdate()
{
    if (titleUpdatePending_)
        return;
    titleUpdatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        titleUpdatePending_ = false;
        if (const QString title = frameTitle(); windowTitle() != title)
            setWindowTitle(title);
    });
}

void CMainFrame::printActiveWindow()
{
    PrintRouter::print(mdiArea_->activeSubWindow());
}

void CMainFrame::showAbout()
{
    // Opened without a nested event loop, so the caller (a menu, a shortcut, an accessibility
    // client's action) gets its answer at once.
    auto* about = new CAboutDlg(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void CMainFrame::toggleLogger()
{
    theDebugLog.toggle();
    updateMenus();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    SingleProcessModel* thread = getChannelThread();
    if (!closing_) {
        closing_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (positionSource_ != nullptr)
            positionSource_->stop();
        // Close again as soon as the thread has run its exit step; a thread that has already
        // ended emits nothing more, so that case closes right away.
        connect(thread, &QThread::finished, this, &QWidget::close, Qt::QueuedConnection);
        thread->stop();
        if (thread->hasEnded())
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        event->ignore();
        return;
    }
    if (!thread->hasEnded()) {
        event->ignore();
        return;
    }
    thread->wait();
    saveToProfile();
    QApplication::restoreOverrideCursor();
    event->accept();
    // Other top-level windows (the Debug Log) must not keep the program running.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void CMainFrame::adoptPositionSource(std::unique_ptr<PositionSource> source)
{
    positionSource_ = std::move(source);
}

void CMainFrame::addCellWatch(CellWatchAlertModel& alerts)
{
    auto* action = new QAction("Cell &Watch", this);
    action->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    action->setToolTip("Cell Watch: the alerts of the cell watch");
    connect(action, &QAction::triggered, this, [this, &alerts] { showCellWatch(alerts); });
    viewMenu_->addAction(action);
    toolBar_->insertAction(aboutAction_, action);
}

void CMainFrame::showCellWatch(CellWatchAlertModel& alerts)
{
    if (cellWatchWindow_ == nullptr) {
        cellWatchWindow_ = new QMdiSubWindow;
        cellWatchWindow_->setAttribute(Qt::WA_DeleteOnClose);
        cellWatchWindow_->setWidget(new CellWatchWindow(alerts));
        cellWatchWindow_->setWindowTitle("Cell Watch");
        connect(cellWatchWindow_, &QObject::destroyed, this, [this] { cellWatchWindow_ = nullptr; });
        addChildWindow(cellWatchWindow_);
    }
    mdiArea_->setActiveSubWindow(cellWatchWindow_);
}

void CMainFrame::restoreFromProfile()
{
    const QSettings profile;
    restoreGeometry(profile.value("MainFrame/geometry").toByteArray());
    restoreState(profile.value("MainFrame/state").toByteArray());
}

void CMainFrame::saveToProfile() const
{
    QSettings profile;
    profile.setValue("MainFrame/geometry", saveGeometry());
    profile.setValue("MainFrame/state", saveState());
}
