/*
 * Ties a checkable action, a status label and a timer to a session recorder. Both the file dialog
 * and startFromPattern() end in startRecording(), after which the timer calls refresh() to update
 * the label. running_ is what this class believes, while recorder_.isRecording() is the recorder's
 * real state; when the first is true and the second false, the recording has ended by itself.
 * refresh() looks for that difference and goes through stopRecording(), the one place that reports
 * a failure after a start.
 */
#include "session/RecordingControls.h"

#include "platform/MessagePresenter.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceComment.h"
#include "tracelog/TraceError.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <ctime>

namespace {
constexpr int kRefreshPeriodMs = 1000;
constexpr const char* kFileFilter = "KVT recordings (*.kvtrec);;All files (*)";
} // namespace

RecordingControls::RecordingControls(QMainWindow* frame, QMenu* fileMenu, QToolBar* toolBar,
                                     QStatusBar* statusBar, const QIcon& icon,
                                     std::function<SessionSetup()> sessionSetup)
    : QObject(frame), frame_(frame), sessionSetup_(std::move(sessionSetup)),
      action_(new QAction("&Record Session...", this)), statusPane_(new QLabel),
      refreshTimer_(new QTimer(this))
{
    action_->setCheckable(true);
    action_->setIcon(icon);
    action_->setToolTip("Record the session to a file");
    connect(action_, &QAction::triggered, this, &RecordingControls::toggled);
    // value(0) gives null for an empty menu, and Qt then appends instead of inserting.
    QAction* first = fileMenu->actions().value(0);
    fileMenu->insertAction(first, action_);
    fileMenu->insertSeparator(first);
    toolBar->addSeparator();
    toolBar->addAction(action_);

    statusPane_->setAccessibleName("Recording");
    statusPane_->setVisible(false);
    statusBar->addPermanentWidget(statusPane_);
    connect(refreshTimer_, &QTimer::timeout, this, &RecordingControls::refresh);
    // Everything delivered until the channel thread ended is in the queue by now.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &RecordingControls::stopRecording);
}

RecordingControls::~RecordingControls()
{
    // Stops the recorder alone: stopRecording() would also touch the pane, which belongs to the
    // status bar and may be destroyed already.
    recorder_.stop();
}

void RecordingControls::toggled(bool on)
{
    // Qt has flipped the check mark before this runs, so `on` is the state the user asks for, not
    // the state of the recorder.
    if (on)
        askForFileAndStart();
    else
        stopRecording();
}

void RecordingControls::askForFileAndStart()
{
    showChecked(false); // checked only once a recording runs
    // The dialog's own overwrite question is turned off, because an existing file is refused below
    // whatever the user would answer.
    const QString path = QFileDialog::getSaveFileName(frame_, "Record Session", QString(), kFileFilter,
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path)) {
        MessagePresenter::show("The file " + path.toStdString() +
                                   " exists already. A recording never overwrites a file: choose a new name.",
                               MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    startRecording(path);
}

bool RecordingControls::startRecording(const QString& path)
{
    // A running recording goes on in its own file; the new path is ignored.
    if (recorder_.isRecording())
        return true;
    if (!recorder_.start(path.toStdString(), sessionSetup_())) {
        MessagePresenter::show("Cannot record to " + path.toStdString() + ": " + recorder_.writer().failure(),
                               MB_OK | MB_ICONEXCLAMATION);
        showChecked(false);
        return false;
    }
    // Set only after a successful start, so a file that could not be made is reported here and not
    // a second time by stopRecording().
    running_ = true;
    theHistoryLog.add(std::make_unique<TraceComment>("Recording session to " + path.toStdString()));
    showChecked(true);
    statusPane_->setVisible(true);
    // Fills the pane at once; the first timer tick comes a full period later.
    refresh();
    refreshTimer_->start(kRefreshPeriodMs);
    return true;
}

void RecordingControls::stopRecording()
{
    // Makes repeated calls harmless, for instance when the program quits after the user has
    // already ended the recording.
    if (!running_)
        return;
    running_ = false;
    recorder_.stop();
    refreshTimer_->stop();
    statusPane_->setVisible(false);
    showChecked(false);
    // Asked after the recorder has stopped, so that a failure during the stop would be seen as
    // well.
    if (recorder_.writer().hasFailed())
        reportFailure();
}

void RecordingControls::startFromPattern(const std::string& pattern)
{
    const std::string path = SessionRecorder::pathFromPattern(pattern, std::time(nullptr));
    if (!path.empty())
        startRecording(QString::fromStdString(path));
}

QString RecordingControls::statusText() const
{
    // 3,725,000,000 microseconds are 3725 seconds: 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 %
    // 60 = 5, shown as 01:02:05. Without a running recording the time is zero, while the row count
    // still comes from the writer.
    const qint64 seconds = recorder_.isRecording() ? recorder_.writer().elapsedUs() / 1000000 : 0;
    return QString("REC %1:%2:%3  %4 rows")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'))
        .arg(recorder_.writer().committedRows());
}

void RecordingControls::refresh()
{
    if (running_ && !recorder_.isRecording()) {
        stopRecording(); // ended on its own: a failed write
        return;
    }
    statusPane_->setText(statusText());
}

void RecordingControls::reportFailure()
{
    const std::string path = recorder_.writer().path();
    // Built now and captured by value below, so the box tells of this recording even if another
    // one starts before it appears.
    const std::string text = "Recording stopped: " + recorder_.writer().failure() + ". The " +
                             std::to_string(recorder_.writer().committedRows()) +
                             " rows written before are kept in " + path + ".";
    theHistoryLog.add(std::make_unique<TraceError>(-1, 0, text));
    // Shown after this turn of the event loop, so that no caller waits inside the box.
    QTimer::singleShot(0, this, [text] { MessagePresenter::show(text, MB_OK | MB_ICONEXCLAMATION); });
}

void RecordingControls::showChecked(bool on)
{
    const QSignalBlocker quiet(action_);
    action_->setChecked(on);
}
