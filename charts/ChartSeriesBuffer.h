#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// One point of a charted item: milliseconds since the epoch and the value, NaN for a text
// that is not a number (a gap in the line).
struct ChartPoint {
    double timeMs = 0;
    double value = 0;
    bool isGap() const { return value != value; }
};

// The points of one charted item, in time order, within a fixed bound: when the bound is
// reached the older half is thinned to the smallest and largest value per time column (and
// one gap per column that had one), so a whole day at any rate fits and peaks survive. No
// widgets: the chart window draws from it.
//
// Threads: not shared; the chart feed keeps it on the GUI thread.
class ChartSeriesBuffer {
  public:
    static constexpr std::size_t kDefaultCapacity = 16384;
    static constexpr std::size_t kMinimumCapacity = 64;

    explicit ChartSeriesBuffer(std::size_t capacity = kDefaultCapacity);

    // A point earlier than the last one is moved to the last one's time (a clock set back).
    void append(double timeMs, double value);
    // The value of a delivered text: its number, or a gap.
    void appendText(double timeMs, std::string_view text);

    const std::vector<ChartPoint>& points() const { return points_; }
    std::size_t capacity() const { return capacity_; }

    // The runs of numbers between gaps that fall in [fromMs, toMs] (with the neighbour on
    // each side, so lines reach the edges), at most the smallest and the largest value per
    // column of that span.
    std::vector<std::vector<ChartPoint>> segments(double fromMs, double toMs, int columns) const;
    // The smallest and largest value in [fromMs, toMs], or nothing when it holds no number.
    std::optional<std::pair<double, double>> valueRange(double fromMs, double toMs) const;

    // The number the whole text (blanks around it aside) spells: an optional sign, digits and
    // at most one decimal point, as in the "C" locale; nothing for any other text.
    static std::optional<double> parseNumber(std::string_view text);

  private:
    void thinOlderHalf();

    std::size_t capacity_;
    std::vector<ChartPoint> points_;
};
