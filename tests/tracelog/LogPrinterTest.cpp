/*
 * Prints a list of 200 events to a PDF file and reads it back with the poppler tools: as text for
 * order and selection, as word boxes for positions, and as an image for colours. The expected
 * lines come from the list's own events, so the tests follow changes in how events format
 * themselves. The last test prints nothing and checks how the list sets up a print dialog for
 * different numbers of selected rows. The tools must be installed for the PDF tests to pass.
 */
#include "LogTestSupport.h"

#include "tracelog/TraceHistory.h"

#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs a poppler tool and returns its standard output.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that cannot be started, takes more than a minute or exits with an error yields an
    // empty string. Callers notice this through their checks on the contents, such as the number
    // of pages.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Colour {
    const char* name;
    QColor value;
};

// How many pixels of the page are close to the colour (anti-aliased glyph edges are not).
int pixelsNear(const QImage& page, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - colour.red()) +
                                 std::abs(pixel.green() - colour.green()) +
                                 std::abs(pixel.blue() - colour.blue());
            // The distance is the sum of the differences in red, green and blue. Pure red and the
            // errors' dark red are 127 apart, so with a limit of 60 no pixel near one counts for
            // the other by mistake; white is 510 away from pure red.
            if (distance < 60)
                ++count;
        }
    }
    return count;
}

class LogPrinterTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        list = makeShownList();
        // The three kinds alternate from row to row, so the first page already shows every colour
        // looked for later. The number in each text makes the rows distinguishable.
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 0)
                list->add(std::make_unique<TraceComment>("comment line " + std::to_string(i)));
            else if (i % 3 == 1)
                list->add(std::make_unique<TraceError>(-1, 0, "error line " + std::to_string(i)));
            else
                list->add(std::make_unique<TraceHistory>("RxLev", "value " + std::to_string(i)));
        }
    }

    QString printToPdf(bool selectionOnly)
    {
        // Every call in a test writes to the same name, so a second print replaces the first. The
        // temporary directory is removed along with the fixture.
        const QString fileName = directory.filePath(QStringLiteral("log.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fileName);
        EXPECT_TRUE(list->printTo(printer, selectionOnly));
        return fileName;
    }

    // pdftotext gives the columns' blanks back only approximately.
    QString simplifiedLine(int row) const
    {
        return QString::fromStdString(list->eventAt(row)->getLine()).simplified();
    }

    QTemporaryDir directory;
    std::unique_ptr<TraceListBox> list;
};

TEST_F(LogPrinterTest, everyPageHasTheHeaderAndLinesFollowInListOrder)
{
    const QString pdf = printToPdf(false);
    // pdftotext ends each page with a form feed, so the split gives one entry per page and the
    // empty rest after the last one is skipped.
    const QStringList pages = runTool("pdftotext", {"-layout", pdf, "-"}).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);

    // Runs on across the pages, so a line lost or printed twice at a page break shifts all later
    // comparisons and shows up.
    int nextRow = 0;
    for (int page = 0; page < pages.size(); ++page) {
        const QStringList lines = pages[page].split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        const QStringList header = lines[0].simplified().split(u' ');
        EXPECT_EQ(header.value(0), QStringLiteral("KVT")) << "page " << page + 1;
        EXPECT_EQ(header.value(1), QString::number(page + 1)) << "page " << page + 1;
        for (qsizetype i = 1; i < lines.size() && nextRow < 200; ++i) {
            if (lines[i].trimmed().isEmpty())
                continue;
            EXPECT_EQ(lines[i].simplified(), simplifiedLine(nextRow)) << "page " << page + 1;
            ++nextRow;
        }
    }
    // The loops above compare just what they find; this makes sure that they reached the last
    // event.
    EXPECT_EQ(nextRow, 200);
}

TEST_F(LogPrinterTest, eachPageStartsAtTheTopMarginBelowTheHeader)
{
    const QString pdf = printToPdf(false);
    // Word boxes per page: the header word "KVT" and the first event line's first word.
    const QString boxes = runTool("pdftotext", {"-bbox", pdf, "-"});
    // The text before the first page element is the head of the output and no page, so it is
    // dropped.
    const QStringList pages = boxes.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1);
    ASSERT_GE(pages.size(), 3);
    std::vector<double> headerTops;
    std::vector<double> firstLineTops;
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[^\"]+\" yMin=\"([^\"]+)\"[^>]*>([^<]*)</word>"));
    for (const QString& page : pages) {
        auto match = word.globalMatch(page);
        ASSERT_TRUE(match.hasNext());
        const auto header = match.next();
        EXPECT_EQ(header.captured(2), QStringLiteral("KVT"));
        headerTops.push_back(header.captured(1).toDouble());
        while (match.hasNext()) {
            const auto next = match.next();
            // The first word ending in "|" marks the first event line. Header words after "KVT",
            // such as the page number, are passed over.
            if (next.captured(2).endsWith(u'|')) {
                firstLineTops.push_back(next.captured(1).toDouble());
                break;
            }
        }
    }
    // A page without an event line would have added a header position only, and the entries
    // compared below would no longer belong to the same page.
    ASSERT_EQ(firstLineTops.size(), headerTops.size());
    for (std::size_t page = 0; page < firstLineTops.size(); ++page) {
        EXPECT_NEAR(firstLineTops[page], firstLineTops[0], 0.5) << "page " << page + 1;
        // Positions are counted in points from the top of the page, so the smaller value stands
        // higher.
        EXPECT_LT(headerTops[page], firstLineTops[page]);
        // Half an inch is 36 points; the header stands one and a half lines above that.
        EXPECT_NEAR(firstLineTops[page], 36.0, 12.0);
    }
}

TEST_F(LogPrinterTest, linesAreDrawnInTheirEventsColoursUnderARedRule)
{
    const QString pdf = printToPdf(false);
    const QString prefix = directory.filePath(QStringLiteral("page"));
    // Renders page 1 alone, at 150 dots per inch. The tool adds the page number to the prefix,
    // with as many digits as the page count needs, so the file is searched by pattern below.
    runTool("pdftoppm", {"-r", "150", "-f", "1", "-l", "1", "-png", pdf, prefix});
    const QStringList images = QDir(directory.path()).entryList({QStringLiteral("page*.png")});
    ASSERT_EQ(images.size(), 1);
    const QImage page(directory.filePath(images[0]));
    ASSERT_FALSE(page.isNull());

    const Colour colours[] = {{"rule red", QColor(255, 0, 0)},
                              {"comment green", QColor(0, 128, 0)},
                              {"error dark red", QColor(128, 0, 0)},
                              {"history blue", QColor(0, 0, 255)}};
    for (const Colour& colour : colours)
        EXPECT_GT(pixelsNear(page, colour.value), 50) << colour.name;
}

TEST_F(LogPrinterTest, selectionPrintsOnlyTheSelectedRows)
{
    for (int row : {10, 20})
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    const QString text = runTool("pdftotext", {"-layout", printToPdf(true), "-"}).simplified();
    EXPECT_TRUE(text.contains(simplifiedLine(10)));
    EXPECT_TRUE(text.contains(simplifiedLine(20)));
    // Row 11 directly follows a selected row and row 0 starts the list, so printing a continuous
    // range or the whole list would be caught.
    EXPECT_FALSE(text.contains(simplifiedLine(11)));
    EXPECT_FALSE(text.contains(simplifiedLine(0)));
}

TEST_F(LogPrinterTest, printDialogOffersTheSelectionOnlyForTwoOrMoreRows)
{
    struct Case {
        int selectedRows;
        bool selectionOffered;
        bool selectionPreselected;
    };
    // The cases sit on both sides of the two limits: 1 and 2 rows for offering the selection, 10
    // and 11 for choosing it beforehand.
    for (const Case& c :
         {Case{1, false, false}, Case{2, true, false}, Case{10, true, false}, Case{11, true, true}}) {
        // The list is shared by all cases, so rows selected for the previous one must go first.
        list->selectionModel()->clearSelection();
        for (int row = 0; row < c.selectedRows; ++row)
            list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
        // A new printer and dialog for each case, so that no option set for the previous one
        // remains.
        QPrinter printer;
        QPrintDialog dialog(&printer);
        list->configurePrintDialog(dialog);
        EXPECT_EQ(dialog.testOption(QAbstractPrintDialog::PrintSelection), c.selectionOffered)
            << c.selectedRows << " rows";
        EXPECT_EQ(dialog.printRange() == QAbstractPrintDialog::Selection, c.selectionPreselected)
            << c.selectedRows << " rows";
        EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
    }
}

} // namespace
