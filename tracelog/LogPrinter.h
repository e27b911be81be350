#pragma once

#include <QFont>
#include <QPainter>

#include <string>

class QPrinter;

// Prints a log one line at a time: a fixed-pitch font, margins of half an inch (in the
// printer's own resolution), and on every page a header with the application's name, the
// page number and a red rule. A new page starts when a line would begin below the bottom
// margin. One LogPrinter serves one print job.
//
// Threads: GUI thread only.
class LogPrinter {
  public:
    static constexpr const char* kApplicationName = "KVT";

    explicit LogPrinter(QPrinter& printer);
    // Ends the document when it is still open.
    virtual ~LogPrinter();
    LogPrinter(const LogPrinter&) = delete;
    LogPrinter& operator=(const LogPrinter&) = delete;

    bool startDoc();
    // Prints in the painter's current pen, which the caller may set per line.
    void printLine(const std::string& text);
    void endDoc();

    QPainter& painter() { return painter_; }
    int pageNumber() const { return pageNumber_; }
    int topMargin() const { return topMargin_; }
    int leftMargin() const { return leftMargin_; }
    int lineHeight() const { return lineHeight_; }

  protected:
    virtual void printHeader();
    virtual void selectFont();

  private:
    void drawTextAt(int x, int top, const QString& text);

    QPrinter& printer_;
    QPainter painter_;
    QFont font_;
    int topMargin_ = 0;
    int leftMargin_ = 0;
    int pageHeight_ = 0;
    int pageWidth_ = 0;
    int y_ = 0;
    int lineHeight_ = 0;
    int ascent_ = 0;
    bool pageOpen_ = false;
    bool docStarted_ = false;
    int pageNumber_ = 0;
};
