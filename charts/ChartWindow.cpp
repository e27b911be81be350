/*
 * Draws the watched buffers as Qt line series and decides which stretch of time is on view.
 * Drawing goes through refresh(): while following, it moves the time axis to the feed's present,
 * redraws and refits the value axis; while paused, it redraws the range the axis already shows.
 * The time axis signals its range changes, so those made here are bracketed by settingRange_, and
 * one outside the brackets pauses the view. Each series keeps a list of lines that grows with its
 * runs and is reused from one redraw to the next.
 */
#include "charts/ChartWindow.h"

#include "charts/ChartFeed.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <iterator>

namespace {

// Distinct on white and from each other; a series takes the next one in turn.
constexpr QRgb kPalette[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                             0x8c564b, 0xe377c2, 0x17becf, 0xbcbd22, 0x7f7f7f};
constexpr int kLineWidth = 1;
constexpr int kMinimumColumns = 100;
// Two pixels per column halve what the chart lays out and strokes, and still look continuous.
constexpr int kPixelsPerColumn = 2;

} // namespace

const std::vector<ChartWindow::SpanChoice>& ChartWindow::spanChoices()
{
    static const std::vector<SpanChoice> choices = {
        {"1 minute", 60}, {"5 minutes", 300}, {"10 minutes", 600}, {"30 minutes", 1800},
        {"1 hour", 3600}, {"6 hours", 21600}, {"24 hours", 86400},
    };
    return choices;
}

ChartWindow::ChartWindow(ChartFeed& feed, QWidget* parent)
    : QWidget(parent), feed_(feed), chart_(new QChart), view_(new QChartView(chart_)),
      timeAxis_(new QDateTimeAxis), valueAxis_(new QValueAxis)
{
    setWindowTitle("Chart");
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_->setFormat("hh:mm:ss");
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    view_->setRubberBand(QChartView::RectangleRubberBand);
    view_->setAccessibleName("Chart");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This creates spanBox_ and pauseAction_, which setSpanSeconds() and setPaused() use without a
    // null check.
    layout->addWidget(makeToolBar());
    layout->addWidget(view_, 1);

    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, &ChartWindow::timeRangeChanged);
    // A paused or hidden window skips the tick. The points stay in the buffers, so a later refresh
    // still draws them.
    connect(&followTimer_, &QTimer::timeout, this, [this] {
        if (!paused_ && isVisible())
            refresh();
    });
    followTimer_.start(kMaximumFollowIntervalMs);
    refresh();
}

ChartWindow::~ChartWindow() = default;

QWidget* ChartWindow::makeToolBar()
{
    auto* bar = new QToolBar;
    bar->addWidget(new QLabel("Span: "));
    spanBox_ = new QComboBox;
    spanBox_->setAccessibleName("Span");
    for (const SpanChoice& choice : spanChoices())
        spanBox_->addItem(choice.text, choice.seconds);
    spanBox_->setCurrentIndex(spanBox_->findData(kDefaultSpanSeconds));
    // activated fires for a choice made in the box, not for setCurrentIndex(), so setSpanSeconds()
    // can update the box without being called again.
    connect(spanBox_, &QComboBox::activated, this,
            [this](int position) { setSpanSeconds(spanBox_->itemData(position).toInt()); });
    bar->addWidget(spanBox_);
    bar->addSeparator();
    pauseAction_ = bar->addAction("Pause");
    pauseAction_->setCheckable(true);
    connect(pauseAction_, &QAction::toggled, this, &ChartWindow::setPaused);
    connect(bar->addAction("Zoom In"), &QAction::triggered, this, &ChartWindow::zoomIn);
    connect(bar->addAction("Zoom Out"), &QAction::triggered, this, &ChartWindow::zoomOut);
    connect(bar->addAction("Reset Zoom"), &QAction::triggered, this, &ChartWindow::resetZoom);
    bar->addSeparator();
    connect(bar->addAction("Save as PNG..."), &QAction::triggered, this, &ChartWindow::saveWithDialog);
    connect(bar->addAction("Print..."), &QAction::triggered, this, &ChartWindow::filePrint);
    return bar;
}

bool ChartWindow::addSeries(const std::string& itemId, int index, const std::string& name)
{
    // The item and its index identify a series; the name does not, so two series may carry the
    // same one.
    for (const Series& series : series_) {
        if (series.itemId == itemId && series.index == index)
            return false;
    }
    // Only the buffer's address is stored, so the feed must keep it alive and in place as long as
    // this window draws from it.
    const ChartSeriesBuffer& buffer = feed_.watch(itemId, index);
    // The colours repeat after ten: the eleventh series has position 10, and 10 % 10 takes the
    // first colour again.
    const QColor colour(kPalette[series_.size() % std::size(kPalette)]);
    series_.push_back({itemId, index, QString::fromStdString(name), colour, &buffer, {}});
    // The first line is made even when there is no data yet, so the legend names the series at
    // once.
    lineFor(series_.back(), 0);
    refresh();
    return true;
}

QString ChartWindow::seriesName(int series) const
{
    return series_.at(static_cast<std::size_t>(series)).name;
}

QColor ChartWindow::seriesColour(int series) const
{
    return series_.at(static_cast<std::size_t>(series)).colour;
}

std::vector<QLineSeries*> ChartWindow::seriesLines(int series) const
{
    std::vector<QLineSeries*> drawn;
    for (QLineSeries* line : series_.at(static_cast<std::size_t>(series)).lines) {
        // Lines left empty by a redraw with fewer runs stay in the list and are skipped here.
        if (line->count() > 0)
            drawn.push_back(line);
    }
    return drawn;
}

void ChartWindow::setSpanSeconds(int seconds)
{
    // At least one second keeps the time range from being empty or reversed.
    spanSeconds_ = std::max(seconds, 1);
    const int position = spanBox_->findData(spanSeconds_);
    if (position >= 0)
        spanBox_->setCurrentIndex(position);
    // A new span is a new view of the present.
    setPaused(false);
    // setPaused(false) redraws only if the view was paused, so a view that was already following
    // needs this call.
    refresh();
}

void ChartWindow::setPaused(bool paused)
{
    // setChecked() below emits toggled, which calls this method again with the same value. This
    // return ends the loop, so paused_ must be set before the action is.
    if (paused_ == paused)
        return;
    paused_ = paused;
    pauseAction_->setChecked(paused);
    if (!paused)
        refresh();
}

void ChartWindow::zoomIn()
{
    // Pausing comes first, so that a following refresh() does not move the range back to the
    // present.
    setPaused(true);
    chart_->zoomIn();
}

void ChartWindow::zoomOut()
{
    setPaused(true);
    chart_->zoomOut();
}

void ChartWindow::resetZoom()
{
    // Without the flag, the range change from zoomReset() would count as a zoom and pause the view
    // that is about to follow again.
    settingRange_ = true;
    chart_->zoomReset();
    settingRange_ = false;
    setPaused(false);
    refresh();
}

void ChartWindow::refresh()
{
    if (paused_) {
        // The value axis is left alone while paused, so a vertical zoom survives the redraw.
        drawRange(static_cast<double>(timeAxis_->min().toMSecsSinceEpoch()),
                  static_cast<double>(timeAxis_->max().toMSecsSinceEpoch()));
        return;
    }
    const double end = feed_.now();
    const double start = end - spanSeconds_ * 1000.0;
    setTimeRange(start, end);
    drawRange(start, end);
    fitValueAxis(start, end);
    // Redrawing more often than the view moves by a column shows nothing new.
    const int interval = std::clamp(static_cast<int>(spanSeconds_ * 1000.0 / columns()),
                                    kMinimumFollowIntervalMs, kMaximumFollowIntervalMs);
    // Setting the interval of a running timer restarts its wait, so it is touched only on a
    // change.
    if (followTimer_.interval() != interval)
        followTimer_.setInterval(interval);
}

int ChartWindow::columns() const
{
    // A plot 1000 pixels wide gives 500 columns. The minimum also covers a window that has no size
    // yet.
    return std::max(kMinimumColumns, static_cast<int>(chart_->plotArea().width()) / kPixelsPerColumn);
}

void ChartWindow::drawRange(double fromMs, double toMs)
{
    const int columnCount = columns();
    for (Series& series : series_)
        drawSeries(series, fromMs, toMs, columnCount);
}

void ChartWindow::drawSeries(Series& series, double fromMs, double toMs, int columns)
{
    const std::vector<std::vector<ChartPoint>> runs = series.buffer->segments(fromMs, toMs, columns);
    for (std::size_t position = 0; position < runs.size(); ++position) {
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(runs[position].size()));
        for (const ChartPoint& point : runs[position])
            points.append(QPointF(point.timeMs, point.value));
        QLineSeries* line = lineFor(series, position);
        // A lone number between texts has no line to draw: its point shows instead.
        line->setPointsVisible(points.size() == 1);
        line->replace(points);
    }
    // Lines beyond the current runs still hold points from an earlier redraw. They are emptied,
    // not removed, so lineFor() can hand them out again.
    for (std::size_t position = runs.size(); position < series.lines.size(); ++position) {
        if (series.lines[position]->count() > 0)
            series.lines[position]->clear();
    }
}

QLineSeries* ChartWindow::lineFor(Series& series, std::size_t position)
{
    while (series.lines.size() <= position) {
        auto* line = new QLineSeries;
        line->setName(series.name);
        QPen pen(series.colour);
        pen.setWidth(kLineWidth);
        line->setPen(pen);
        // Range changes signalled while the series is added and attached count as our own, so a
        // new line does not pause the view.
        settingRange_ = true;
        chart_->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(valueAxis_);
        settingRange_ = false;
        // The legend names each series once.
        if (!series.lines.empty()) {
            // The new line joins the list only further down, so a list that is not empty here
            // means this is a second or later line.
            for (QLegendMarker* marker : chart_->legend()->markers(line))
                marker->setVisible(false);
        }
        series.lines.push_back(line);
    }
    return series.lines[position];
}

void ChartWindow::fitValueAxis(double fromMs, double toMs)
{
    double low = 0;
    double high = 0;
    bool any = false;
    for (const Series& series : series_) {
        if (const auto range = series.buffer->valueRange(fromMs, toMs)) {
            low = any ? std::min(low, range->first) : range->first;
            high = any ? std::max(high, range->second) : range->second;
            any = true;
        }
    }
    // With no number in view the axis shows 0 to 1. A flat line at 5 gets 4 to 6, since a range of
    // zero height cannot be drawn, and values from 0 to 100 get a 5% margin, -5 to 105.
    if (!any) {
        low = 0;
        high = 1;
    } else if (low == high) {
        low -= 1;
        high += 1;
    } else {
        const double margin = (high - low) * 0.05;
        low -= margin;
        high += margin;
    }
    valueAxis_->setRange(low, high);
}

void ChartWindow::setTimeRange(double fromMs, double toMs)
{
    settingRange_ = true;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(fromMs)),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(toMs)));
    settingRange_ = false;
}

// A change of the time range that we did not make is the user's zoom: the view stays there,
// redrawn at the resolution of the new range once the chart has settled.
void ChartWindow::timeRangeChanged()
{
    if (settingRange_)
        return;
    setPaused(true);
    // The window is the timer's context, so the call is dropped if the window goes first. The
    // pause is checked again because following may have resumed in between.
    QTimer::singleShot(0, this, [this] {
        if (paused_)
            refresh();
    });
}

bool ChartWindow::savePng(const QString& path)
{
    return view_->grab().save(path, "PNG");
}

void ChartWindow::printTo(QPrinter& printer)
{
    QPainter painter(&printer);
    // The painter is inactive when printing could not begin on the printer.
    if (!painter.isActive())
        return;
    const QRect page = painter.viewport();
    QSize size = view_->size();
    // The picture grows or shrinks to the page without distortion: a 720 x 360 view on a page of
    // 1440 x 2000 becomes 1440 x 720, placed at the top left.
    size.scale(page.size(), Qt::KeepAspectRatio);
    view_->render(&painter, QRectF(page.topLeft(), size), view_->viewport()->rect());
}

void ChartWindow::filePrint()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

void ChartWindow::saveWithDialog()
{
    const QString path = QFileDialog::getSaveFileName(this, "Save as PNG", "chart.png", "PNG images (*.png)");
    // An empty path means the dialog was cancelled, which is not reported as a failure.
    if (!path.isEmpty() && !savePng(path))
        QMessageBox::warning(this, "KVT", QString("Could not save %1").arg(path));
}
