/*
 * Drives a QPainter over the printer: startDoc() measures font and page once, printLine() moves y_
 * down and opens pages on demand, and endDoc() closes the job. startDoc() has to succeed first;
 * until then printLine() and endDoc() do nothing. Positions are in the printer's pixels and give
 * the top of a line.
 */
#include "tracelog/LogPrinter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPrinter>

LogPrinter::LogPrinter(QPrinter& printer) : printer_(printer) {}

LogPrinter::~LogPrinter()
{
    if (docStarted_)
        endDoc();
}

bool LogPrinter::startDoc()
{
    printer_.setDocName(QString::fromLatin1(kApplicationName));
    // QPainter::begin starts the document and its first page together; pageOpen_ still marks
    // the first line's page start so that the header is drawn there.
    if (!painter_.begin(&printer_))
        return false;
    docStarted_ = true;
    // Runs after begin(), as a font can be set only on an active painter, and before the metrics,
    // which depend on it.
    selectFont();
    const QFontMetrics metrics(font_, &printer_);
    lineHeight_ = metrics.height() + metrics.leading();
    ascent_ = metrics.ascent();
    topMargin_ = printer_.logicalDpiY() / 2;
    leftMargin_ = printer_.logicalDpiX() / 2;
    pageHeight_ = printer_.height();
    pageWidth_ = printer_.width();
    y_ = topMargin_;
    return true;
}

void LogPrinter::printLine(const std::string& text)
{
    if (!docStarted_)
        return;
    // A line starting exactly at the limit still prints: with height 6600, margin 300 and line
    // height 100, lines start from 300 to 6300, 61 to a page.
    if (pageOpen_ && y_ > pageHeight_ - topMargin_)
        pageOpen_ = false;
    if (!pageOpen_) {
        // begin() already supplied the first page, so newPage() is needed only from the second on.
        if (pageNumber_ > 0)
            printer_.newPage();
        ++pageNumber_;
        y_ = topMargin_;
        pageOpen_ = true;
        printHeader();
    }
    drawTextAt(leftMargin_, y_, QString::fromStdString(text));
    y_ += lineHeight_;
}

void LogPrinter::endDoc()
{
    if (!docStarted_)
        return;
    painter_.end();
    pageOpen_ = false;
    docStarted_ = false;
}

// Called from printLine() while the caller's pen is set, so save() and restore() keep that pen for
// the line. With a top margin of 300 and a line height of 100, the header text starts at 150 and
// the rule lies at 250.
void LogPrinter::printHeader()
{
    painter_.save();
    painter_.setPen(Qt::black);
    const int headerTop = topMargin_ - (3 * lineHeight_) / 2;
    drawTextAt(leftMargin_, headerTop, QString::fromLatin1(kApplicationName));
    const QString number = QString::number(pageNumber_);
    const int numberWidth = QFontMetrics(font_, &printer_).horizontalAdvance(number);
    drawTextAt(pageWidth_ - leftMargin_ - numberWidth, headerTop, number);

    QPen rule(QColor(255, 0, 0));
    rule.setWidth(printer_.logicalDpiX() / 100);
    painter_.setPen(rule);
    const int ruleY = topMargin_ - lineHeight_ / 2;
    painter_.drawLine(leftMargin_, ruleY, pageWidth_ - leftMargin_, ruleY);
    painter_.restore();
}

void LogPrinter::selectFont()
{
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    painter_.setFont(font_);
}

// Lines are placed by the top of their text cell; the painter wants the baseline.
void LogPrinter::drawTextAt(int x, int top, const QString& text)
{
    painter_.drawText(x, top + ascent_, text);
}
