#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class ChartFeed;
class ChartSeriesBuffer;
class QAction;
class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QPrinter;
class QValueAxis;

// A chart of numeric items over time: one coloured series per item with a legend, the last
// ten minutes by default (the span is a choice), following what the feed collects. Pausing
// freezes the view while the feed goes on collecting; zooming (rubber band or buttons)
// pauses too, and "Reset Zoom" follows again. The picture can be saved as PNG and printed.
//
// A series is drawn as one line per run of numbers, so texts leave gaps; only the first line
// of a series shows in the legend.
//
// Threads: GUI thread only.
class ChartWindow : public QWidget {
    Q_OBJECT

  public:
    struct SpanChoice {
        const char* text;
        int seconds;
    };
    static const std::vector<SpanChoice>& spanChoices();
    static constexpr int kDefaultSpanSeconds = 600;
    // The view follows the clock and the values about once per pixel column of the span,
    // within these bounds.
    static constexpr int kMinimumFollowIntervalMs = 250;
    static constexpr int kMaximumFollowIntervalMs = 1000;

    explicit ChartWindow(ChartFeed& feed, QWidget* parent = nullptr);
    ~ChartWindow() override;

    // Adds the series of (itemId, index) named `name`; false when it is already shown.
    bool addSeries(const std::string& itemId, int index, const std::string& name);
    int seriesCount() const { return static_cast<int>(series_.size()); }
    QString seriesName(int series) const;
    QColor seriesColour(int series) const;
    // The lines that draw a series now, one per run of numbers.
    std::vector<QLineSeries*> seriesLines(int series) const;

    int spanSeconds() const { return spanSeconds_; }
    void setSpanSeconds(int seconds);
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    void zoomIn();
    void zoomOut();
    // Back to the whole span, following the clock.
    void resetZoom();

    // Redraws from the buffers: the span up to now, or the range shown while paused.
    void refresh();
    bool savePng(const QString& path);
    void printTo(QPrinter& printer);
    // File > Print: the print dialog, then the chart.
    void filePrint();

    QChartView* chartView() const { return view_; }
    QDateTimeAxis* timeAxis() const { return timeAxis_; }

  private:
    struct Series {
        std::string itemId;
        int index;
        QString name;
        QColor colour;
        const ChartSeriesBuffer* buffer;
        std::vector<QLineSeries*> lines;
    };

    QWidget* makeToolBar();
    int columns() const;
    void drawRange(double fromMs, double toMs);
    void drawSeries(Series& series, double fromMs, double toMs, int columns);
    QLineSeries* lineFor(Series& series, std::size_t position);
    void fitValueAxis(double fromMs, double toMs);
    void setTimeRange(double fromMs, double toMs);
    void timeRangeChanged();
    void saveWithDialog();

    ChartFeed& feed_;
    QChart* chart_;
    QChartView* view_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    QComboBox* spanBox_ = nullptr;
    QAction* pauseAction_ = nullptr;
    std::vector<Series> series_;
    int spanSeconds_ = kDefaultSpanSeconds;
    bool paused_ = false;
    bool settingRange_ = false; // our own range changes are not the user's zoom
    QTimer followTimer_;
};
