#include "position/GpsdLineSplitter.h"

#include <utility>

void GpsdLineSplitter::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        keep(bytes.substr(0, end));
        if (end == std::string_view::npos)
            return;
        endLine();
        bytes.remove_prefix(end + 1);
    }
}

// Appends a piece of the current line, or starts discarding it once it is too long. The
// "\r" of a "\r\n" still counts here; endLine takes it off, so a line of exactly
// kMaxLineLength bytes plus "\r" is kept.
void GpsdLineSplitter::keep(std::string_view piece)
{
    if (discarding_)
        return;
    if (partial_.size() + piece.size() > kMaxLineLength + 1) {
        partial_.clear();
        partial_.shrink_to_fit();
        discarding_ = true;
        notes_.push_back("gpsd line longer than " + std::to_string(kMaxLineLength) + " bytes discarded");
        return;
    }
    partial_.append(piece);
}

void GpsdLineSplitter::endLine()
{
    std::string line = std::exchange(partial_, std::string());
    const bool wasDiscarding = std::exchange(discarding_, false);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (wasDiscarding || line.empty())
        return;
    if (line.size() > kMaxLineLength) {
        notes_.push_back("gpsd line longer than " + std::to_string(kMaxLineLength) + " bytes discarded");
        return;
    }
    lines_.push_back(std::move(line));
}

std::vector<std::string> GpsdLineSplitter::takeLines()
{
    return std::exchange(lines_, {});
}

std::vector<std::string> GpsdLineSplitter::takeNotes()
{
    return std::exchange(notes_, {});
}

void GpsdLineSplitter::reset()
{
    partial_.clear();
    discarding_ = false;
}
