/*
 * Keeps points in time order and reduces them to what a number of columns can show. append() is
 * the way in: it never lets time run backwards, which the binary searches in segments() and
 * valueRange() depend on, and it starts a thinning pass when the buffer fills. Thinning and
 * drawing share reduceByColumns(), which feeds one column at a time to a ColumnReducer. Thinning
 * replaces the stored points for good, while segments() works on a copy.
 */
#include "charts/ChartSeriesBuffer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// The smallest, the largest and the first gap of one column, emitted in time order.
class ColumnReducer {
  public:
    explicit ColumnReducer(std::vector<ChartPoint>& out) : out_(out) {}

    void add(const ChartPoint& point)
    {
        // Gaps must not reach the comparisons below: a NaN taken as the first low or high would
        // stay, since no comparison with it is true.
        if (point.isGap()) {
            if (!gap_)
                gap_ = point;
            return;
        }
        // The strict comparisons keep the earliest of equal values.
        if (!low_ || point.value < low_->value)
            low_ = point;
        if (!high_ || point.value > high_->value)
            high_ = point;
    }

    void flush()
    {
        std::vector<ChartPoint> kept;
        for (const auto& point : {low_, high_, gap_}) {
            if (point)
                kept.push_back(*point);
        }
        // A column whose numbers are all equal has one point as both low and high. The high is
        // then at index 1, and only one copy is kept.
        if (low_ && high_ && low_->timeMs == high_->timeMs && low_->value == high_->value)
            kept.erase(kept.begin() + 1);
        // Columns are flushed in order, so sorting within each one keeps the whole output in time
        // order.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const ChartPoint& a, const ChartPoint& b) { return a.timeMs < b.timeMs; });
        out_.insert(out_.end(), kept.begin(), kept.end());
        low_.reset();
        high_.reset();
        gap_.reset();
    }

  private:
    std::vector<ChartPoint>& out_;
    std::optional<ChartPoint> low_;
    std::optional<ChartPoint> high_;
    std::optional<ChartPoint> gap_;
};

// Reduces points [first, last) to at most three per column of equal time width.
template <typename Iterator>
void reduceByColumns(Iterator first, Iterator last, int columns, std::vector<ChartPoint>& out)
{
    if (first == last)
        return;
    const double start = first->timeMs;
    const double span = std::prev(last)->timeMs - start;
    // When all points share one time the span is zero; a width of 1.0 avoids dividing by it and
    // puts them all in column 0.
    const double width = span > 0 ? span / columns : 1.0;
    ColumnReducer reducer(out);
    long current = 0;
    for (auto point = first; point != last; ++point) {
        // The last point would fall just past the end: times 0 to 1000 in 10 columns give a width
        // of 100, so time 1000 computes column 10 and is held to 9.
        const long column = std::min<long>(static_cast<long>((point->timeMs - start) / width), columns - 1);
        // Times never decrease, so neither does the column, and one reducer can serve them in
        // turn.
        if (column != current) {
            reducer.flush();
            current = column;
        }
        reducer.add(*point);
    }
    reducer.flush();
}

bool samePoint(const ChartPoint& a, const ChartPoint& b)
{
    // NaN does not equal itself, so two gaps at one time are matched by kind.
    return a.timeMs == b.timeMs && (a.isGap() ? b.isGap() : a.value == b.value);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// The minimum of 64 leaves thinOlderHalf() at least 64 / 16 = 4 columns to work with.
ChartSeriesBuffer::ChartSeriesBuffer(std::size_t capacity) : capacity_(std::max(capacity, kMinimumCapacity))
{
    points_.reserve(capacity_);
}

void ChartSeriesBuffer::append(double timeMs, double value)
{
    if (!points_.empty()) {
        timeMs = std::max(timeMs, points_.back().timeMs);
        // A run of texts is one gap.
        if (std::isnan(value) && points_.back().isGap())
            return;
    }
    points_.push_back({timeMs, value});
    if (points_.size() >= capacity_)
        thinOlderHalf();
}

void ChartSeriesBuffer::appendText(double timeMs, std::string_view text)
{
    append(timeMs, parseNumber(text).value_or(kGap));
}

// Each pass turns capacity/2 points into at most 3 * capacity/16, so the buffer never holds
// more than its capacity and passes are at least 5 * capacity/16 appends apart.
void ChartSeriesBuffer::thinOlderHalf()
{
    // With 16384 points, the older 8192 go into 1024 columns and leave at most 3072. With the
    // untouched newer half that makes at most 11264, so at least 5120 appends fit before the next
    // pass.
    const std::size_t half = points_.size() / 2;
    std::vector<ChartPoint> thinned;
    thinned.reserve(capacity_);
    reduceByColumns(points_.begin(), points_.begin() + static_cast<long>(half),
                    static_cast<int>(capacity_ / 16), thinned);
    thinned.insert(thinned.end(), points_.begin() + static_cast<long>(half), points_.end());
    // The swap replaces the storage, so iterators and element references taken from points() do
    // not survive a pass.
    points_.swap(thinned);
}

std::vector<std::vector<ChartPoint>> ChartSeriesBuffer::segments(double fromMs, double toMs,
                                                                 int columns) const
{
    const auto before = [](const ChartPoint& point, double time) { return point.timeMs < time; };
    const auto after = [](double time, const ChartPoint& point) { return time < point.timeMs; };
    auto first = std::lower_bound(points_.begin(), points_.end(), fromMs, before);
    auto last = std::upper_bound(first, points_.end(), toMs, after);
    // With points at 0 and 100 and a span of 40 to 60, nothing lies inside, but both neighbours
    // are taken and the line still crosses the view.
    if (first != points_.begin())
        --first;
    if (last != points_.end())
        ++last;

    std::vector<ChartPoint> reduced;
    reduceByColumns(first, last, std::max(columns, 1), reduced);
    // The outermost points stay whatever their values, so the lines reach the span's edges.
    if (first != last) {
        if (!samePoint(reduced.front(), *first))
            reduced.insert(reduced.begin(), *first);
        if (!samePoint(reduced.back(), *std::prev(last)))
            reduced.push_back(*std::prev(last));
    }

    std::vector<std::vector<ChartPoint>> runs;
    std::vector<ChartPoint> run;
    for (const ChartPoint& point : reduced) {
        if (point.isGap()) {
            if (!run.empty())
                runs.push_back(std::move(run));
            // A moved-from vector has no promised content, so it is emptied before the next run
            // starts.
            run.clear();
        } else {
            run.push_back(point);
        }
    }
    if (!run.empty())
        runs.push_back(std::move(run));
    return runs;
}

std::optional<std::pair<double, double>> ChartSeriesBuffer::valueRange(double fromMs, double toMs) const
{
    std::optional<std::pair<double, double>> range;
    const auto first =
        std::lower_bound(points_.begin(), points_.end(), fromMs,
                         [](const ChartPoint& point, double time) { return point.timeMs < time; });
    // Unlike segments(), this leaves out the neighbours beyond the span.
    for (auto point = first; point != points_.end() && point->timeMs <= toMs; ++point) {
        if (point->isGap())
            continue;
        if (!range)
            range.emplace(point->value, point->value);
        range->first = std::min(range->first, point->value);
        range->second = std::max(range->second, point->value);
    }
    return range;
}

std::optional<double> ChartSeriesBuffer::parseNumber(std::string_view text)
{
    text = trimmed(text);
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-'))
        body.remove_prefix(1);
    int digits = 0;
    int points = 0;
    // This check turns away exponents, "inf" and "nan", which from_chars would otherwise accept.
    for (char c : body) {
        if (isDigit(c))
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    double value = 0;
    // from_chars reads the "C" form whatever the locale, but takes no plus sign.
    const std::string_view number = text.front() == '+' ? text.substr(1) : text;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large for a double fails here, so appendText() stores it as a gap.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}
