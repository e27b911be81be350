#include "kvtexport/ExportCommand.h"

#include "kvtexport/ExportOptions.h"
#include "kvtexport/RecordingExporter.h"
#include "recording/RecordingReader.h"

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
    return ExportCommand::Damaged;
}

} // namespace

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
        file = std::make_unique<std::ofstream>(options->output, std::ios::binary | std::ios::trunc);
        if (!*file) {
            errors << "kvtexport: cannot write " << options->output << '\n';
            return OutputFailed;
        }
    }
    std::ostream& target = file ? *file : out;
    RecordingExporter exporter(reader, *options);
    if (!exporter.write(target)) {
        errors << "kvtexport: "
               << RecordingSchema::describe(RecordingSchema::Check::Damaged, options->recording,
                                            reader.detail())
               << '\n';
        return Damaged;
    }
    target.flush();
    if (!target) {
        errors << "kvtexport: cannot write " << (options->output.empty() ? "the output" : options->output)
               << '\n';
        return OutputFailed;
    }
    return Done;
}
