/*
 * Runs the program from argument to key press: it settles the file name, opens both files, and
 * drives the decoding loop. In that loop the reader yields pieces of lines, the decoder turns them
 * into text, and the sink gathers the text and passes it to the output descriptor. The input must
 * be open before the output, because the output is compared with it before being emptied. The sink
 * must be flushed before the output is closed, and both results decide which closing message
 * appears.
 */
#include "pdscope/PdscopeApplication.h"

#include "pdscope/CondensedTraceDecoder.h"
#include "pdscope/LineReader.h"
#include "pdscope/OutputFileName.h"
#include "pdscope/OutputSink.h"
#include "pdscope/ProgressDisplay.h"
#include "version/Version.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double version = 0.7;
constexpr const char* kBuildDate = "28 Nov 01";
constexpr std::size_t kOutputChunk = 1 << 18;

constexpr const char* kHelpText =
    "Usage: pdscope [TRACE-FILE]\n"
    "Decodes the PDTCH condensed lines of a physical-layer trace file into a readable report of\n"
    "the downlink and uplink radio blocks, with warnings and errors about polling. The decoded\n"
    "copy is written next to the input, with \"_d\" before the last \".\" of its name\n"
    "(trace.txt gives trace_d.txt). Without TRACE-FILE pdscope asks for the name. At the end\n"
    "it waits for a key when standard input is a terminal.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A trace file named like one of these options is given with its folder: ./--help\n";

constexpr const char* kBannerRule = "  --------------------------------------------------------\n";

// Closes the descriptor it owns; close() reports whether buffered data reached the file.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // The source is left at -1, so exactly one object closes the descriptor.
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    FileDescriptor& operator=(FileDescriptor&&) = delete;

    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    // May be called repeatedly: after the first call fd is -1 and the result is true. The
    // descriptor is given up even when closing fails, since its number may already belong to
    // another file. The destructor drops the result, so a caller that needs it must call this
    // first.
    bool close()
    {
        if (fd < 0)
            return true;
        const bool closed = ::close(fd) == 0;
        fd = -1;
        return closed;
    }

  private:
    int fd;
};

// A directory opens for reading on Linux but yields no lines; it counts as not openable.
FileDescriptor openInput(const std::string& name)
{
    FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file && (::fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)))
        return FileDescriptor();
    return file;
}

// Device and inode number together identify a file, whatever path or link it was opened through.
bool isSameFile(int first, int second)
{
    struct stat a {};
    struct stat b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The output is truncated only after it is known not to be the input under another name
// (a link), which truncating would destroy.
FileDescriptor openOutput(const std::string& name, int input)
{
    // Opened without O_TRUNC, so an existing file keeps its content until the checks below have
    // passed. The umask narrows mode 0666 for a new file.
    FileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file || isSameFile(file.get(), input))
        return FileDescriptor();
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return FileDescriptor();
    // Only regular files are emptied; ftruncate fails on something like /dev/null, which can still
    // take the output.
    if (S_ISREG(status.st_mode) && ::ftruncate(file.get(), 0) != 0)
        return FileDescriptor();
    return file;
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may accept only part of the text. If it takes 4096 of 10000 bytes, the next round
        // offers the remaining 5904.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string outputHeader()
{
    char versionLine[128];
    std::snprintf(versionLine, sizeof versionLine, "   Decoder version %.1f - Quenlor               \n",
                  version);
    std::string header = kBannerRule;
    header += "   L1 trace with PDTCH condensed trace decoded            \n";
    header += versionLine;
    header += kBannerRule;
    header += "\n";
    return header;
}

} // namespace

PdscopeApplication::PdscopeApplication(int consoleInput, std::FILE* console)
    : input(consoleInput), console(console)
{
}

int PdscopeApplication::run(int argc, char** argv)
{
    // Only the whole first argument is an option; "./--help" stays a file name.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help") {
        std::fputs(kHelpText, console);
        return 0;
    }
    if (first == "--version") {
        std::fprintf(console, "pdscope %s (decoder version %.1f)\n", KVT_VERSION, version);
        return 0;
    }
    printBanner();
    // A typed name ends at the first white space, so a name containing spaces has to come as an
    // argument.
    const std::string inputName = argc > 1 ? std::string(argv[1]) : askFileName();
    decodeFile(inputName);
    std::fputs("\n[press a key to exit]", console);
    std::fflush(console);
    input.waitForKey();
    return 0;
}

void PdscopeApplication::printBanner()
{
    std::fputs(kBannerRule, console);
    std::fputs("   PDTCH condensed trace decoder                          \n", console);
    std::fprintf(console, "   Version %.1f - Quenlor - %s                  \n", version, kBuildDate);
    std::fputs(kBannerRule, console);
    std::fputs("\n", console);
}

std::string PdscopeApplication::askFileName()
{
    std::fputs("Enter the trace filename: ", console);
    // The prompt has no line end, so without the flush it could stay in the stream's buffer while
    // the program already waits for input.
    std::fflush(console);
    std::string name = input.readWord();
    std::fputs("\n", console);
    return name;
}

void PdscopeApplication::decodeFile(const std::string& inputName)
{
    FileDescriptor inputFile = openInput(inputName);
    if (!inputFile) {
        std::fprintf(console, "..........pbs to open input file: %s\n", inputName.c_str());
        return;
    }
    const std::string outputName = outputFileNameFor(inputName);
    FileDescriptor outputFile = openOutput(outputName, inputFile.get());
    if (!outputFile) {
        std::fprintf(console, "..........pbs to open the output file: %s\n", outputName.c_str());
        return;
    }

    const int outputFd = outputFile.get();
    // The lambda holds just the descriptor number; outputFile keeps ownership and, being declared
    // earlier, outlives the sink.
    OutputSink sink([outputFd](std::string_view text) { return writeAll(outputFd, text); }, kOutputChunk);
    sink.append(outputHeader());
    std::fputs("> Processing file\n", console);
    std::fflush(console);

    // One decoder serves the whole file, because its polling state has to carry over from line to
    // line.
    CondensedTraceDecoder decoder;
    LineReader reader(inputFile.get());
    ProgressDisplay progress(console);
    std::string_view piece;
    bool lineEnds = false;
    while (reader.next(piece, lineEnds)) {
        // The piece points into the reader's buffer and is valid only until the next call of next,
        // so it is processed at once.
        decoder.processPiece(piece, lineEnds, sink, reader.endedByLineFeed());
        // A line longer than the reader's buffer arrives in several pieces but counts once, at its
        // last piece.
        if (lineEnds)
            progress.countLine();
    }
    const bool flushed = sink.flush();
    // close stands first so that it runs even after a failed flush; with the operands swapped, &&
    // would skip it.
    const bool written = outputFile.close() && flushed;

    // A read error takes precedence: the loop also ends on one, and the output then covers only
    // the input up to that point.
    if (reader.failed())
        std::fprintf(console, "..........pbs to read the input file: %s\n", inputName.c_str());
    else if (!written)
        std::fprintf(console, "..........pbs to write the output file: %s\n", outputName.c_str());
    else
        std::fputs("\n> Done.\n", console);
}
