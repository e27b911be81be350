// Any bytes as a recording file: opening, checking and exporting it in every form (routes too) must end
// with a result, never a crash or a sanitizer report.

#include "kvtexport/ExportOptions.h"
#include "kvtexport/RecordingExporter.h"
#include "kvtexport/RouteExporter.h"
#include "recording/RecordingReader.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The process id in the name keeps fuzz processes running side by side from overwriting each
// other's file. Without TMPDIR the file goes to /tmp.
std::string scratchPath()
{
    const char* directory = std::getenv("TMPDIR");
    return std::string(directory != nullptr ? directory : "/tmp") + "/recording_open_fuzzer-" +
           std::to_string(::getpid()) + ".kvtrec";
}

// The empty suffix is the recording itself; the others are the side files SQLite keeps next to a
// database. One left from an earlier input could be applied to the next, so a result would no
// longer depend on its own bytes alone. Failure to remove an absent file is ignored.
void removeFiles(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built once per process, so each input reuses the same name and has to start by clearing it.
    static const std::string path = scratchPath();
    removeFiles(path);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    RecordingReader reader;
    // Input that fails the check ends here; only an accepted recording reaches the exporters.
    if (reader.open(path) == RecordingSchema::Check::Ok) {
        for (ExportOptions::Format format : {ExportOptions::Format::LongCsv, ExportOptions::Format::WideCsv,
                                             ExportOptions::Format::JsonLines}) {
            ExportOptions options;
            options.format = format;
            options.recording = path;
            std::ostringstream out;
            RecordingExporter exporter(reader, options);
            exporter.write(out);
        }
        for (ExportOptions::Format format :
             {ExportOptions::Format::GeoJson, ExportOptions::Format::Kml, ExportOptions::Format::Gpx}) {
            ExportOptions options;
            options.format = format;
            options.recording = path;
            options.colourBy = ExportOptions::ItemAddress{"RxLev", -1};
            std::ostringstream out;
            RouteExporter exporter(reader, options);
            exporter.write(out);
        }
    }
    removeFiles(path);
    return 0;
}
