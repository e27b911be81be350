/*
 * Adds two file menu entries, one that starts a second process to replay a recording and one that
 * exports a recording on a worker thread. An export passes from exportChosenRecording(), which
 * gathers the answers, to startExport(), then to exportRecording() on the worker, and returns to
 * the GUI thread as a queued call of exportEnded(). exporting_ is read and written on the GUI
 * thread alone, so it needs no lock. The worker uses its own copies of the inputs and needs this
 * object only to post the result.
 */
#include "session/RecordingFileActions.h"

#include "kvtexport/ExportCommand.h"
#include "platform/MessagePresenter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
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
constexpr const char* kGeoJsonFilter = "GeoJSON route (*.geojson)";
constexpr const char* kKmlFilter = "KML route (*.kml)";
constexpr const char* kGpxFilter = "GPX track (*.gpx)";

// Ties together the text the save dialog shows, the format and the word the export command takes.
// formatOfFilter() finds a row by its filter text, so those texts must differ. A new format needs
// a row here, and a place in isRoute() if it carries a route.
struct FormatChoice {
    const char* filter;
    RecordingFileActions::ExportFormat format;
    const char* argument;
};

// The save dialog's file types, in the order it lists them; the first is the default.
constexpr FormatChoice kFormatChoices[] = {
    {kLongCsvFilter, RecordingFileActions::ExportFormat::LongCsv, "long"},
    {kWideCsvFilter, RecordingFileActions::ExportFormat::WideCsv, "wide"},
    {kJsonLinesFilter, RecordingFileActions::ExportFormat::JsonLines, "jsonl"},
    {kGeoJsonFilter, RecordingFileActions::ExportFormat::GeoJson, "geojson"},
    {kKmlFilter, RecordingFileActions::ExportFormat::Kml, "kml"},
    {kGpxFilter, RecordingFileActions::ExportFormat::Gpx, "gpx"},
};

const char* formatArgument(RecordingFileActions::ExportFormat format)
{
    for (const FormatChoice& choice : kFormatChoices) {
        if (choice.format == format)
            return choice.argument;
    }
    // Reached only for a format that has no row in the table.
    return "long";
}

RecordingFileActions::ExportFormat formatOfFilter(const QString& filter)
{
    // The dialog hands back the chosen filter as text, so it must match a row character for
    // character; any other text counts as long CSV.
    for (const FormatChoice& choice : kFormatChoices) {
        if (filter == choice.filter)
            return choice.format;
    }
    return RecordingFileActions::ExportFormat::LongCsv;
}

QString allFilters()
{
    QStringList filters;
    for (const FormatChoice& choice : kFormatChoices)
        filters << choice.filter;
    // Qt's file dialogs take ";;" as the separator between file types.
    return filters.join(";;");
}

} // namespace

RecordingFileActions::RecordingFileActions(QWidget* frame, QMenu* fileMenu, QAction* before,
                                           QStringList sessionVariables)
    : QObject(frame), frame_(frame), sessionVariables_(std::move(sessionVariables)),
      open_(new QAction("&Open Recording...", this)), export_(new QAction("&Export Recording...", this))
{
    open_->setToolTip("Replay a recording in a second KVT window");
    connect(open_, &QAction::triggered, this, &RecordingFileActions::openRecording);
    export_->setToolTip("Write a recording as CSV or JSON Lines, or its route as GeoJSON, KML or GPX");
    connect(export_, &QAction::triggered, this, &RecordingFileActions::exportChosenRecording);
    fileMenu->insertAction(before, open_);
    fileMenu->insertAction(before, export_);
}

// Waits for a running export to finish, however long that takes. Destroying a std::thread that is
// still joinable would end the program. A result posted during the wait is dropped with the
// object, so no message box follows.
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
    // Made absolute here, because a relative name refers to this process's directory, while the
    // new process starts in workingDirectory.
    process.setArguments({"--replay", QFileInfo(recording).absoluteFilePath()});
    process.setWorkingDirectory(workingDirectory);
    // A copy of the environment: removing variables from it changes the new process only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : withoutVariables)
        environment.remove(variable);
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    // A detached process lives on after the local QProcess object and after this program.
    return process.startDetached(&pid) ? pid : 0;
}

// Decides for which formats exportChosenRecording() asks for a colour item and exportRecording()
// passes one on.
bool RecordingFileActions::isRoute(ExportFormat format)
{
    return format == ExportFormat::GeoJson || format == ExportFormat::Kml || format == ExportFormat::Gpx;
}

QString RecordingFileActions::exportRecording(const QString& recording, const QString& output,
                                              ExportFormat format, const QString& colourBy)
{
    // Absolute names, so that no file name is taken for an option.
    std::vector<std::string> arguments{"--format", formatArgument(format), "--output",
                                       QFileInfo(output).absoluteFilePath().toStdString()};
    // A name of blanks alone counts as none, and blanks around a name are cut off: " 12#1 " is
    // passed as "12#1".
    if (isRoute(format) && !colourBy.trimmed().isEmpty()) {
        arguments.push_back("--colour-by");
        arguments.push_back(colourBy.trimmed().toStdString());
    }
    // The recording comes last, after the options. A GeoJSON export coloured by 12#1 gives:
    // --format geojson --output /data/a.geojson --colour-by 12#1 /data/a.kvtrec.
    arguments.push_back(QFileInfo(recording).absoluteFilePath().toStdString());
    std::ostringstream unused;
    std::ostringstream errors;
    if (ExportCommand::run(arguments, unused, errors) == ExportCommand::Done)
        return {};
    QString message = QString::fromStdString(errors.str()).trimmed();
    // The message box puts its own words in front, so the command's prefix goes: "kvtexport: no
    // such item" becomes "no such item". The pattern matches only at the very start, so later
    // lines keep theirs.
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
    // Serves both ways: it preselects the file type, and the dialog writes the user's choice back
    // into it.
    QString filter = kLongCsvFilter;
    // Only the last suffix is replaced: trip.v2.kvtrec suggests trip.v2.csv.
    const QString output =
        QFileDialog::getSaveFileName(frame_, "Export Recording To",
                                     QFileInfo(recording).completeBaseName() + ".csv", allFilters(), &filter);
    if (output.isEmpty())
        return;
    const ExportFormat format = formatOfFilter(filter);
    QString colourBy;
    if (isRoute(format)) {
        bool accepted = false;
        colourBy = QInputDialog::getText(frame_, "Export Route",
                                         "Colour the route by item (id, or id#index for a vector element;\n"
                                         "empty for the track alone):",
                                         QLineEdit::Normal, QString(), &accepted);
        // Cancel gives up the export, while OK with an empty field goes on and exports the track
        // alone.
        if (!accepted)
            return;
    }
    startExport(recording, output, format, colourBy);
}

bool RecordingFileActions::startExport(const QString& recording, const QString& output, ExportFormat format,
                                       const QString& colourBy)
{
    // Stays true until exportEnded() has run on the GUI thread, not merely until the worker is
    // done.
    if (exporting_)
        return false;
    // A finished thread stays joinable until joined, and assigning a new one over it would end the
    // program. The wait is short, since posting the result is the worker's last act.
    if (exportThread_.joinable())
        exportThread_.join(); // the previous export, whose result has arrived
    exporting_ = true;
    export_->setEnabled(false);
    // The inputs are captured by value because this call returns, and the caller's strings may go,
    // while the export still runs.
    exportThread_ = std::thread([this, recording, output, format, colourBy] {
        const QString failure = exportRecording(recording, output, format, colourBy);
        // Queued to this object, so the lambda runs in the GUI thread's event loop, where the
        // action and the message box may be used.
        QMetaObject::invokeMethod(
            this, [this, recording, output, failure] { exportEnded(recording, output, failure); },
            Qt::QueuedConnection);
    });
    return true;
}

void RecordingFileActions::exportEnded(const QString& recording, const QString& output,
                                       const QString& failure)
{
    // Cleared before the box opens, so isExporting() is already false and the menu entry usable
    // when the user reads the result.
    exporting_ = false;
    export_->setEnabled(true);
    if (failure.isEmpty())
        MessagePresenter::show("Exported " + recording.toStdString() + " to " + output.toStdString(),
                               MB_OK | MB_ICONINFORMATION);
    else
        MessagePresenter::show("Export failed: " + failure.toStdString(), MB_OK | MB_ICONEXCLAMATION);
}
