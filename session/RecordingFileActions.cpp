#include "session/RecordingFileActions.h"

#include "kvtexport/ExportCommand.h"
#include "platform/MessagePresenter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kRecordingFilter = "KVT recordings (*.kvtrec);;All files (*)";
constexpr const char* kLongCsvFilter = "CSV, one row per value (*.csv)";
constexpr const char* kWideCsvFilter = "CSV, one column per item (*.csv)";
constexpr const char* kJsonLinesFilter = "JSON Lines (*.jsonl)";

const char* formatArgument(RecordingFileActions::ExportFormat format)
{
    switch (format) {
    case RecordingFileActions::ExportFormat::LongCsv: return "long";
    case RecordingFileActions::ExportFormat::WideCsv: return "wide";
    case RecordingFileActions::ExportFormat::JsonLines: return "jsonl";
    }
    return "long";
}

} // namespace

RecordingFileActions::RecordingFileActions(QWidget* frame, QMenu* fileMenu, QAction* before,
                                           QStringList sessionVariables)
    : QObject(frame), frame_(frame), sessionVariables_(std::move(sessionVariables)),
      open_(new QAction("&Open Recording...", this)), export_(new QAction("&Export Recording...", this))
{
    open_->setToolTip("Replay a recording in a second KVT window");
    connect(open_, &QAction::triggered, this, &RecordingFileActions::openRecording);
    export_->setToolTip("Write a recording as CSV or JSON Lines");
    connect(export_, &QAction::triggered, this, &RecordingFileActions::exportChosenRecording);
    fileMenu->insertAction(before, open_);
    fileMenu->insertAction(before, export_);
}

RecordingFileActions::~RecordingFileActions()
{
    // The export thread posts its result to this object: it ends before the object does.
    if (exportThread_.joinable())
        exportThread_.join();
}

qint64 RecordingFileActions::launchReplay(const QString& program, const QString& recording,
                                          const QString& workingDirectory,
                                          const QStringList& withoutVariables)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({"--replay", QFileInfo(recording).absoluteFilePath()});
    process.setWorkingDirectory(workingDirectory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : withoutVariables)
        environment.remove(variable);
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    return process.startDetached(&pid) ? pid : 0;
}

QString RecordingFileActions::exportRecording(const QString& recording, const QString& output,
                                              ExportFormat format)
{
    // Absolute names, so that no file name is taken for an option.
    const std::vector<std::string> arguments{"--format", formatArgument(format), "--output",
                                             QFileInfo(output).absoluteFilePath().toStdString(),
                                             QFileInfo(recording).absoluteFilePath().toStdString()};
    std::ostringstream unused;
    std::ostringstream errors;
    if (ExportCommand::run(arguments, unused, errors) == ExportCommand::Done)
        return {};
    QString message = QString::fromStdString(errors.str()).trimmed();
    message.remove(QRegularExpression("^kvtexport: "));
    return message;
}

void RecordingFileActions::openRecording()
{
    const QString path = QFileDialog::getOpenFileName(frame_, "Open Recording", QString(), kRecordingFilter);
    if (path.isEmpty())
        return;
    if (launchReplay(QCoreApplication::applicationFilePath(), path, QDir::currentPath(), sessionVariables_) ==
        0)
        MessagePresenter::show("Cannot start KVT to replay " + path.toStdString(),
                               MB_OK | MB_ICONEXCLAMATION);
}

void RecordingFileActions::exportChosenRecording()
{
    const QString recording =
        QFileDialog::getOpenFileName(frame_, "Export Recording", QString(), kRecordingFilter);
    if (recording.isEmpty())
        return;
    QString filter = kLongCsvFilter;
    const QString output = QFileDialog::getSaveFileName(
        frame_, "Export Recording To", QFileInfo(recording).completeBaseName() + ".csv",
        QString("%1;;%2;;%3").arg(kLongCsvFilter, kWideCsvFilter, kJsonLinesFilter), &filter);
    if (output.isEmpty())
        return;
    const ExportFormat format = filter == kJsonLinesFilter ? ExportFormat::JsonLines
                                : filter == kWideCsvFilter ? ExportFormat::WideCsv
                                                           : ExportFormat::LongCsv;
    startExport(recording, output, format);
}

bool RecordingFileActions::startExport(const QString& recording, const QString& output, ExportFormat format)
{
    if (exporting_)
        return false;
    if (exportThread_.joinable())
        exportThread_.join(); // the previous export, whose result has arrived
    exporting_ = true;
    export_->setEnabled(false);
    exportThread_ = std::thread([this, recording, output, format] {
        const QString failure = exportRecording(recording, output, format);
        QMetaObject::invokeMethod(
            this, [this, recording, output, failure] { exportEnded(recording, output, failure); },
            Qt::QueuedConnection);
    });
    return true;
}

void RecordingFileActions::exportEnded(const QString& recording, const QString& output,
                                       const QString& failure)
{
    exporting_ = false;
    export_->setEnabled(true);
    if (failure.isEmpty())
        MessagePresenter::show("Exported " + recording.toStdString() + " to " + output.toStdString(),
                               MB_OK | MB_ICONINFORMATION);
    else
        MessagePresenter::show("Export failed: " + failure.toStdString(), MB_OK | MB_ICONEXCLAMATION);
}
