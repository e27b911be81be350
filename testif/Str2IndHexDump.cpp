/*
 * Turns bytes into hex text while zero bytes are merely counted. The count is flushed before the
 * next nonzero byte and once more after the loop, as plain groups or as one folded group. A final
 * length check then keeps the text below the caller's size.
 */
#include "testif/Str2IndHexDump.h"

#include <cstdio>

namespace {

constexpr std::size_t kReserve = 8;
constexpr int kShortRunLimit = 5;

// With a limit of 8, eight zeros stay plain and nine become "(  9*00) ". Resetting the caller's
// count keeps a run from being written twice.
void writeZeros(std::string& out, int& zeros, int longestPlainRun)
{
    if (zeros > longestPlainRun) {
        char run[32];
        std::snprintf(run, sizeof run, zeros > 999 ? "(%6i*00) " : "(%3i*00) ", zeros);
        out += run;
    } else {
        for (int i = 0; i < zeros; ++i)
            out += "00 ";
    }
    zeros = 0;
}

// The reserve near the end is what the format keeps for its last group; the hard limit here
// makes sure no group, however written, reaches size.
int finished(std::string& out, std::size_t size, int result)
{
    if (out.size() + 1 <= size)
        return result;
    out.resize(size >= 3 ? size - 3 : 0);
    if (size >= 3)
        out += "->";
    return -1;
}

} // namespace

int Str2IndHexDump::hexDump(std::string_view bytes, std::string& out, std::size_t size, bool reversed,
                            int longestPlainZeroRun)
{
    out.clear();
    if (bytes.empty()) {
        out = "<empty>";
        return finished(out, size, 0);
    }
    int zeros = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up could reach snprintf as negative numbers.
        const auto byte = static_cast<unsigned char>(reversed ? bytes[bytes.size() - 1 - i] : bytes[i]);
        if (byte == 0) {
            ++zeros;
        } else {
            writeZeros(out, zeros, longestPlainZeroRun);
            char group[4];
            std::snprintf(group, sizeof group, "%02X ", byte);
            out += group;
        }
        // With size 100 and no zeros, 30 groups make 90 characters and pass; the 31st makes 93,
        // and the dump closes at 95 with its arrow.
        if (out.size() + kReserve >= size) {
            if (zeros < kShortRunLimit) {
                writeZeros(out, zeros, kShortRunLimit);
                out += "->";
                // For tiny sizes the arrow itself is too much: with size 4, "41 ->" becomes "4->".
                finished(out, size, -1);
                return -1;
            }
            longestPlainZeroRun = 1;
        }
        if (out.size() >= size)
            return finished(out, size, -1);
    }
    writeZeros(out, zeros, longestPlainZeroRun);
    return finished(out, size, 0);
}
