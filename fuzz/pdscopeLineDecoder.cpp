// Feeds arbitrary bytes as a trace file through the line reader and the condensed line decoder,
// once in small pieces through a small reader buffer and once line by line, and requires the
// same output from both.
#include "pdscope/CondensedTraceDecoder.h"
#include "pdscope/LineReader.h"
#include "pdscope/OutputSink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

std::string decodeInPieces(std::string_view input)
{
    // Small reads into a small buffer cut lines anywhere, CR LF pairs included.
    const std::size_t chunk = 1 + input.size() % 13;
    std::size_t offset = 0;
    LineReader reader(
        [&](char* destination, std::size_t room) -> ssize_t {
            const std::size_t count = std::min({chunk, room, input.size() - offset});
            if (count > 0)
                std::memcpy(destination, input.data() + offset, count);
            offset += count;
            return static_cast<ssize_t>(count);
        },
        2 + input.size() % 17);
    OutputSink out;
    CondensedTraceDecoder decoder;
    std::string_view piece;
    bool lineEnds = false;
    while (reader.next(piece, lineEnds))
        decoder.processPiece(piece, lineEnds, out);
    return out.text();
}

std::string decodeWholeLines(std::string_view input)
{
    OutputSink out;
    CondensedTraceDecoder decoder;
    while (!input.empty()) {
        const std::size_t lineFeed = input.find('\n');
        std::string_view line = input.substr(0, lineFeed);
        if (lineFeed != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        decoder.processLine(line, out);
        input.remove_prefix(lineFeed == std::string_view::npos ? input.size() : lineFeed + 1);
    }
    return out.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (decodeInPieces(input) != decodeWholeLines(input))
        __builtin_trap();
    return 0;
}
