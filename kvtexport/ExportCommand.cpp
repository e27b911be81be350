/*
 * Turns a command line into one export and an exit code. run parses the options, opens the
 * recording, chooses the output stream and passes both to exportTo, which uses the route exporter
 * for route formats and the recording exporter for the others. A stage that fails writes its own
 * message and ends the run with its code, so the later stages can rely on the earlier ones.
 */
#include "kvtexport/ExportCommand.h"

#include "kvtexport/ExportOptions.h"
#include "kvtexport/RecordingExporter.h"
#include "kvtexport/RouteExporter.h"
#include "recording/RecordingReader.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

int exitCodeFor(RecordingSchema::Check check)
{
    switch (check) {
    case RecordingSchema::Check::Ok: return ExportCommand::Done;
    case RecordingSchema::Check::NotARecording: return ExportCommand::NotARecording;
    case RecordingSchema::Check::NewerSchema: return ExportCommand::NewerSchema;
    case RecordingSchema::Check::Damaged: return ExportCommand::Damaged;
    }
    // Reached only by a value outside the four cases, which is then reported as damage.
    return ExportCommand::Damaged;
}

std::string damagedMessage(const std::string& recording, const std::string& detail)
{
    return "kvtexport: " + RecordingSchema::describe(RecordingSchema::Check::Damaged, recording, detail) +
           "\n";
}

} // namespace

int ExportCommand::exportTo(RecordingReader& reader, const ExportOptions& options, std::ostream& target,
                            std::ostream& errors)
{
    if (!options.isRoute()) {
        RecordingExporter exporter(reader, options);
        if (exporter.write(target))
            return Done;
        errors << damagedMessage(options.recording, reader.detail());
        return Damaged;
    }
    RouteExporter exporter(reader, options);
    const RouteExporter::Result result = exporter.write(target);
    // This message does not decide the exit code; the result below does. The index is added only
    // when one was given, as in "NC_RxLev#2". Reading colourBy here relies on the exporter
    // reporting a missing item only when that option is set.
    if (exporter.colourItemMissing())
        errors << "kvtexport: " << options.recording << " has no item " << options.colourBy->itemId
               << (options.colourBy->index >= 0 ? "#" + std::to_string(options.colourBy->index) : "")
               << ": the route has no points\n";
    switch (result) {
    case RouteExporter::Result::Written: return Done;
    case RouteExporter::Result::Damaged:
        errors << damagedMessage(options.recording, exporter.detail());
        return Damaged;
    case RouteExporter::Result::NoPositions: break;
    }
    // The defaults are 0 and INT64_MAX, so a range counts as given when either differs; "--from 0"
    // alone does not.
    const bool ranged = options.fromUs > 0 || options.toUs != INT64_MAX;
    errors << "kvtexport: " << options.recording << " holds no positions"
           << (ranged ? " between --from and --to" : "")
           << " (no gps.lat and gps.lon delivered under a 2D or 3D fix)\n";
    return NoPositions;
}

int ExportCommand::run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors)
{
    std::string error;
    const std::optional<ExportOptions> options = ExportOptions::parse(arguments, error);
    if (!options) {
        errors << "kvtexport: " << error << '\n' << ExportOptions::usage();
        return Usage;
    }
    RecordingReader reader;
    const RecordingSchema::Check check = reader.open(options->recording);
    if (check != RecordingSchema::Check::Ok) {
        errors << "kvtexport: " << RecordingSchema::describe(check, options->recording, reader.detail())
               << '\n';
        return exitCodeFor(check);
    }
    // The output file is made only once the recording is known to be one.
    std::unique_ptr<std::ofstream> file;
    if (!options->output.empty()) {
        // Binary mode keeps the line ends as the exporters write them. An existing file is emptied
        // here, before the export starts.
        file = std::make_unique<std::ofstream>(options->output, std::ios::binary | std::ios::trunc);
        if (!*file) {
            errors << "kvtexport: cannot write " << options->output << '\n';
            return OutputFailed;
        }
    }
    std::ostream& target = file ? *file : out;
    const int code = exportTo(reader, *options, target, errors);
    if (code == NoPositions && file) {
        // Nothing was written into it: the file made above goes again.
        file.reset();
        // The reset above closes the file first, because Windows does not delete a file that is
        // open in this way. From here on target refers to a destroyed stream, and the return for
        // any code but Done keeps it from being used.
        std::remove(options->output.c_str());
    }
    if (code != Done)
        return code;
    // Buffered output may fail only when it is really written, for example on a full disk, so the
    // stream is flushed before its state is tested.
    target.flush();
    if (!target) {
        errors << "kvtexport: cannot write " << (options->output.empty() ? "the output" : options->output)
               << '\n';
        return OutputFailed;
    }
    return Done;
}
