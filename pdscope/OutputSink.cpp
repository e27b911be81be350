#include "pdscope/OutputSink.h"

#include <utility>

OutputSink::OutputSink(Writer writer, std::size_t flushThreshold)
    : writer(std::move(writer)), flushThreshold(flushThreshold)
{
    // Room for one flush worth plus the longest report of a line, so appends rarely reallocate.
    buffer.reserve(flushThreshold + 4096);
}

bool OutputSink::flush()
{
    if (!writer)
        return true;
    if (!writeFailed && !buffer.empty() && !writer(buffer))
        writeFailed = true;
    // After a failure the text is dropped rather than kept, so memory stays bounded.
    buffer.clear();
    return !writeFailed;
}
