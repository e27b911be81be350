// Output rate of pdscope on a generated trace, side by side with a plain line copy of
// pdscope's own output file, and the peak memory of both. pdscope writes several times more
// than it reads, so bytes written per second is the fair measure.
//
// Usage: pdscope_throughput [input megabytes, default 110] [directory, default /dev/shm or /tmp]
// A memory file system (/dev/shm) keeps disk write-back, which would charge one run for the
// pages another run left dirty, out of the comparison.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

struct Measurement {
    double seconds = 0;
    long peakRssKb = 0;
    bool succeeded = false;
};

// Ordinary L1 lines alternate with condensed lines, so about half of the lines are condensed;
// polls, missed responses, TBF changes and releases occur at realistic rates.
std::uintmax_t generateTrace(const fs::path& path, std::uintmax_t targetBytes)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return 0;
    std::mt19937 random(20011128);
    const char* const digits = "0123456789abcdef";
    const char* const blockDigits = "123456789abc";
    std::uintmax_t written = 0;
    std::uint64_t frame = 1030152;
    char line[256];
    for (int block = 0; written < targetBytes; block = (block + 1) % 12, frame += 4) {
        int length = std::snprintf(
            line, sizeof line, "12:%02u:%02u.%03u L1 FN=%llu TS=3 PDTCH DL blk ok rxlev=%u qual=%u bep=%u\n",
            unsigned(frame / 216000 % 60), unsigned(frame / 216 % 60), unsigned(frame % 1000),
            static_cast<unsigned long long>(frame), unsigned(random() % 64), unsigned(random() % 8),
            unsigned(random() % 32));
        std::fwrite(line, 1, static_cast<std::size_t>(length), file);
        written += static_cast<std::uintmax_t>(length);

        if (random() % 2000 == 0) {
            length = std::snprintf(line, sizeof line, "TBF_C DL %c TS=3\n", digits[random() % 16]);
        } else if (random() % 5000 == 0) {
            length = std::snprintf(line, sizeof line, "REL_C DL 01 cause=normal\n");
        } else {
            std::string condensed(1, blockDigits[block]);
            const unsigned downlinkCount = 1 + random() % 3;
            for (unsigned i = 0; i < downlinkCount; ++i) {
                // Mostly data to the MS, sometimes a poll, rarely a CRC error.
                unsigned byte = 0x20;
                const unsigned roll = random() % 100;
                if (roll < 10)
                    byte = 0x22 | ((random() % 4) << 2);
                else if (roll < 12)
                    byte = 0x01;
                condensed += digits[byte >> 4];
                condensed += digits[byte & 0x0f];
            }
            condensed += ' ';
            const unsigned uplinkBytes[] = {0x22, 0x26, 0x31, 0x00, 0x04, 0x42};
            const unsigned uplinkCount = 1 + random() % 2;
            for (unsigned i = 0; i < uplinkCount; ++i) {
                const unsigned byte = uplinkBytes[random() % 6];
                condensed += digits[byte >> 4];
                condensed += digits[byte & 0x0f];
            }
            length = std::snprintf(line, sizeof line, "%s\n", condensed.c_str());
        }
        std::fwrite(line, 1, static_cast<std::size_t>(length), file);
        written += static_cast<std::uintmax_t>(length);
    }
    return std::fclose(file) == 0 ? written : 0;
}

// Reference one: read a line, write it, with the C library's buffered streams.
int copyLinesWithStdio(const char* from, const char* to)
{
    std::FILE* in = std::fopen(from, "r");
    std::FILE* out = std::fopen(to, "w");
    if (in == nullptr || out == nullptr)
        return 1;
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&line, &capacity, in)) > 0)
        std::fwrite(line, 1, static_cast<std::size_t>(length), out);
    std::free(line);
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}

// Reference two, the faster one here: lines found with memchr in a 64 KiB read buffer and
// gathered into a 256 KiB write buffer, without stream locking.
int copyLinesWithBuffers(const char* from, const char* to)
{
    const int in = ::open(from, O_RDONLY);
    const int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        return 1;
    std::string input(1 << 16, '\0');
    std::string output;
    output.reserve(1 << 18);
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ok = true;
    for (;;) {
        const void* lineFeed = std::memchr(input.data() + begin, '\n', end - begin);
        if (lineFeed != nullptr) {
            const auto length =
                static_cast<std::size_t>(static_cast<const char*>(lineFeed) - input.data()) + 1 - begin;
            output.append(input, begin, length);
            begin += length;
            if (output.size() >= (1 << 18)) {
                ok = ok && ::write(out, output.data(), output.size()) == static_cast<ssize_t>(output.size());
                output.clear();
            }
            continue;
        }
        std::memmove(input.data(), input.data() + begin, end - begin);
        end -= begin;
        begin = 0;
        if (end == input.size())
            input.resize(input.size() * 2);
        const ssize_t count = ::read(in, input.data() + end, input.size() - end);
        if (count <= 0)
            break;
        end += static_cast<std::size_t>(count);
    }
    output.append(input, begin, end - begin);
    ok = ok && ::write(out, output.data(), output.size()) == static_cast<ssize_t>(output.size());
    ::close(in);
    return ::close(out) == 0 && ok ? 0 : 1;
}

template <typename ChildWork> Measurement measureChild(ChildWork work)
{
    Measurement result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work());
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakRssKb = usage.ru_maxrss;
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

Measurement runPdscope(const fs::path& directory, const std::string& traceName)
{
    return measureChild([&] {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        if (::chdir(directory.c_str()) != 0)
            return 127;
        ::execl(PDSCOPE_EXECUTABLE, PDSCOPE_EXECUTABLE, traceName.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}

double megabytes(std::uintmax_t bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

struct Figures {
    std::uintmax_t inputBytes = 0;
    std::uintmax_t outputBytes = 0;
    Measurement pdscope;
    Measurement stdioCopy;
    Measurement bufferedCopy;
};

bool measure(const fs::path& directory, std::uintmax_t targetBytes, Figures& figures)
{
    const fs::path trace = directory / "trace.txt";
    figures.inputBytes = generateTrace(trace, targetBytes);
    if (figures.inputBytes == 0)
        return false;
    // Each run starts without dirty pages left by the one before.
    ::sync();
    figures.pdscope = runPdscope(directory, "trace.txt");
    fs::remove(trace);
    const fs::path decoded = directory / "trace_d.txt";
    figures.outputBytes = fs::file_size(decoded);
    const fs::path copy = directory / "copy.txt";
    ::sync();
    figures.stdioCopy = measureChild([&] { return copyLinesWithStdio(decoded.c_str(), copy.c_str()); });
    bool same = fs::file_size(copy) == figures.outputBytes;
    fs::remove(copy);
    ::sync();
    figures.bufferedCopy = measureChild([&] { return copyLinesWithBuffers(decoded.c_str(), copy.c_str()); });
    same = same && fs::file_size(copy) == figures.outputBytes;
    fs::remove(decoded);
    fs::remove(copy);
    return figures.pdscope.succeeded && figures.stdioCopy.succeeded && figures.bufferedCopy.succeeded && same;
}

double rate(const Figures& f, const Measurement& run)
{
    return megabytes(f.outputBytes) / run.seconds;
}

// pdscope's output rate over the faster line copy's.
double ratio(const Figures& f)
{
    return rate(f, f.pdscope) / std::max(rate(f, f.stdioCopy), rate(f, f.bufferedCopy));
}

void print(const Figures& f)
{
    std::printf("input %.1f MB, output %.1f MB\n", megabytes(f.inputBytes), megabytes(f.outputBytes));
    const std::pair<const char*, const Measurement*> runs[] = {
        {"pdscope", &f.pdscope},
        {"line copy, getline/fwrite", &f.stdioCopy},
        {"line copy, read/memchr/write", &f.bufferedCopy},
    };
    for (const auto& [name, run] : runs)
        std::printf("  %-30s %6.3f s  %7.1f MB/s written  peak RSS %ld KB\n", name, run->seconds,
                    rate(f, *run), run->peakRssKb);
    std::printf("  pdscope / faster line copy = %.2f (target at least 0.5)\n", ratio(f));
}

} // namespace

int main(int argc, char** argv)
{
    const std::uintmax_t targetMb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 110;
    fs::path base = argc > 2 ? fs::path(argv[2]) : fs::path("/tmp");
    if (argc <= 2 && fs::is_directory("/dev/shm"))
        base = "/dev/shm";
    std::string pattern = (base / "pdscope-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path directory = pattern;
    std::printf("working in %s\n", directory.c_str());

    // A small run first: peak memory must not grow with the file.
    Figures small;
    Figures large;
    const bool measured =
        measure(directory, 10'000'000, small) && measure(directory, targetMb * 1'000'000, large);
    fs::remove_all(directory);
    if (!measured) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    print(small);
    print(large);
    return ratio(large) >= 0.5 ? 0 : 2;
}
