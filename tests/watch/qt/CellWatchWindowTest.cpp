/*
 * Drives the alert window the way a user does, with buttons, keys and dialogs, and compares what
 * reaches the clipboard or the CSV file byte for byte. The fixture fills a model with three alerts
 * and shows a window on it, and the kRow texts hold the clipboard form of those alerts. The CSV
 * form differs: it has ISO times with an offset and splits the position into two columns. Modal
 * dialogs block the call that opens them, so a test queues its answer before it makes that call.
 */
#include "CellWatchTestSupport.h"

#include "watch/qt/CellWatchAlertModel.h"
#include "watch/qt/CellWatchWindow.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Runs `answer` on the next modal dialog of type Dialog as soon as it is shown.
template <typename Dialog> void answerNextModal(std::function<void(Dialog&)> answer)
{
    // Call this before the code that opens the dialog: that code returns only once the dialog is
    // closed, and the timer fires inside the dialog's own event loop. Callers may capture locals
    // by reference, because the answer runs while they wait in that call.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        // The cast gives null both when no modal widget is up and when it is of another type, so
        // polling goes on in either case.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        // Stopped before the answer runs, so that events handled during the answer cannot trigger
        // it twice. The timer is deleted later because its own signal is still being delivered
        // here.
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start(5);
}

// The file's bytes as a string, so that a failed comparison shows readable text.
std::string fileBytes(const QString& path)
{
    // Opened without the Text flag, which would turn "\r\n" into "\n" and hide the CSV line ends.
    // If opening fails, the failure is recorded and the result is empty.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll().toStdString();
}

// Searches the window's children at every depth for the exact text. The result is null after a
// recorded failure, so callers assert on it before they click.
QPushButton* button(QWidget& window, const QString& text)
{
    for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

class CellWatchWindowTest : public ::testing::Test {
  protected:
    // The application has to exist before any widget, so the window is made here and not in a
    // member initializer.
    void SetUp() override
    {
        testApplication();
        // Added oldest first, so this alert ends up in row 2 and the last one in row 0. Between
        // them they cover a comma in the rule, a comma in the details, quotes, and a missing
        // position.
        model.addAlert(makeAlert("Foreign or invalid network", "001-01 LAC 1 CI 1",
                                 "001-01 LAC 1 CI 1, MCC 001 is not valid", std::pair{52.52, 13.405}),
                       utcTime(0));
        model.addAlert(makeAlert("Fell back to GSM", "262-01 LAC 4711 CI 20113",
                                 "262-01 LAC 4711 CI 20113 on \"Telekom\" ARFCN 17"),
                       utcTime(1));
        model.addAlert(makeAlert("Same cell, new area code", "262-01 LAC 4712 CI 20113",
                                 "262-01 LAC 4712 CI 20113 was LAC 4711",
                                 std::pair{-33.8688197, 151.2092955}),
                       utcTime(2));
        window = std::make_unique<CellWatchWindow>(model);
        window->resize(800, 300);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            ADD_FAILURE() << "the window was never shown";
    }

    // Replaces the selection and adds the rows in the order given. The Rows flag widens each index
    // in column 0 to its whole row.
    void selectRows(std::initializer_list<int> rows)
    {
        QItemSelectionModel* selection = window->table()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Declared before the window, so the window that refers to it is destroyed first.
    CellWatchAlertModel model;
    std::unique_ptr<CellWatchWindow> window;
};

// The numbers are table rows, not the order of adding. A row without a position still ends in a
// tab, which keeps its fifth column.
const QString kHeader = "Time\tRule\tCell\tDetails\tPosition\n";
const QString kRow0 = "2024-05-01 12:00:02\tSame cell, new area code\t262-01 LAC 4712 CI 20113\t"
                      "262-01 LAC 4712 CI 20113 was LAC 4711\t-33.8688197, 151.2092955\n";
const QString kRow1 = "2024-05-01 12:00:01\tFell back to GSM\t262-01 LAC 4711 CI 20113\t"
                      "262-01 LAC 4711 CI 20113 on \"Telekom\" ARFCN 17\t\n";
const QString kRow2 = "2024-05-01 12:00:00\tForeign or invalid network\t001-01 LAC 1 CI 1\t"
                      "001-01 LAC 1 CI 1, MCC 001 is not valid\t52.5200000, 13.4050000\n";

} // namespace

TEST_F(CellWatchWindowTest, isTitledAndOffersCopyAndExportInItsContextMenu)
{
    QMdiArea area;
    // The MDI area takes over the window, so the fixture has to give it up or it would be deleted
    // twice. From here on the fixture's pointer is null and the test goes through the child.
    QMdiSubWindow* child = area.addSubWindow(window.release());
    EXPECT_EQ(child->windowTitle(), "Cell Watch");
    auto* shown = qobject_cast<CellWatchWindow*>(child->widget());
    ASSERT_NE(shown, nullptr);
    QTableView* table = shown->table();
    EXPECT_EQ(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList entries;
    for (QAction* action : table->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList{"Copy", "Export CSV..."}));
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(CellWatchWindowTest, copyPutsSelectedRowsInTableOrderOnClipboard)
{
    // Selected bottom row first, while the expected text has row 0 before row 2.
    selectRows({2, 0});
    // Emptied so that text left by an earlier copy cannot make the comparison pass.
    QApplication::clipboard()->clear();
    QPushButton* copy = button(*window, "Copy");
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), (kHeader + kRow0 + kRow2).toStdString());
}

TEST_F(CellWatchWindowTest, ctrlCInTableCopiesWholeRowsNotJustCurrentCell)
{
    window->table()->setFocus();
    // Qt's item views copy just the current cell on this key, so a cell in the middle of the row
    // is made current to tell the two behaviours apart.
    window->table()->setCurrentIndex(model.index(1, CellWatchAlertModel::DetailsColumn));
    selectRows({1});
    QApplication::clipboard()->clear();
    QTest::keySequence(window->table(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), (kHeader + kRow1).toStdString());
}

TEST_F(CellWatchWindowTest, copyWithoutSelectionTakesEveryRowAndKeepsEachOnOneLine)
{
    // Tab, "\r" and "\n" each become one space, hence the two spaces in "here  and". The new alert
    // takes row 0 and moves the others down.
    model.addAlert(makeAlert("Neighbour list vanished", "cell", "tab\there\r\nand a break"), utcTime(3));
    window->table()->clearSelection();
    window->copySelectedRows();
    const QString newest = "2024-05-01 12:00:03\tNeighbour list vanished\tcell\ttab here  and a break\t\n";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              (kHeader + newest + kRow0 + kRow1 + kRow2).toStdString());
}

TEST_F(CellWatchWindowTest, exportWritesRfc4180CsvNewestFirst)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("alerts.csv");
    const CellWatchCsvWriter::Result result = window->exportCsv(path);
    ASSERT_TRUE(result.ok) << result.error.toStdString();

    // Fields are quoted only where they hold a comma, a quote or a line break, and inner quotes
    // are doubled. A missing position leaves two empty fields, which is the ",," at the end of the
    // second alert.
    const std::string expected =
        "time,rule,cell,details,latitude,longitude\r\n"
        "2024-05-01T12:00:02+02:00,\"Same cell, new area code\",262-01 LAC 4712 CI 20113,"
        "262-01 LAC 4712 CI 20113 was LAC 4711,-33.8688197,151.2092955\r\n"
        "2024-05-01T12:00:01+02:00,Fell back to GSM,262-01 LAC 4711 CI 20113,"
        "\"262-01 LAC 4711 CI 20113 on \"\"Telekom\"\" ARFCN 17\",,\r\n"
        "2024-05-01T12:00:00+02:00,Foreign or invalid network,001-01 LAC 1 CI 1,"
        "\"001-01 LAC 1 CI 1, MCC 001 is not valid\",52.5200000,13.4050000\r\n";
    EXPECT_EQ(fileBytes(path), expected);
}

TEST_F(CellWatchWindowTest, exportKeepsUtf8AndQuotesLineBreaks)
{
    model.clear();
    model.addAlert(makeAlert("Foreign or invalid network", "Ørsted", "line one\nline two"), utcTime(0));
    QTemporaryDir folder;
    const QString path = folder.filePath("alerts.csv");
    ASSERT_TRUE(window->exportCsv(path).ok);

    // The bytes c3 98 are "Ø" in UTF-8. The line break inside the quoted field stays a bare "\n",
    // while records end in "\r\n".
    EXPECT_EQ(fileBytes(path), "time,rule,cell,details,latitude,longitude\r\n"
                               "2024-05-01T12:00:00+02:00,Foreign or invalid network,\xc3\x98rsted,"
                               "\"line one\nline two\",,\r\n");
}

TEST_F(CellWatchWindowTest, failedExportIsShownWithTheFileError)
{
    QTemporaryDir folder;
    // The folder "missing" is never made, so the file cannot be opened for writing.
    const QString path = folder.filePath("missing/alerts.csv");
    QString shownText;
    answerNextModal<QMessageBox>([&](QMessageBox& box) {
        shownText = box.text();
        box.accept();
    });

    const CellWatchCsvWriter::Result result = window->exportCsv(path);

    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(shownText.contains(path)) << shownText.toStdString();
    EXPECT_TRUE(shownText.contains(result.error)) << shownText.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CellWatchWindowTest, exportButtonAsksForCsvFileThenWritesIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("picked.csv");
    QStringList filters;
    answerNextModal<QFileDialog>([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        dialog.selectFile(path);
        // accept() is virtual, so the call through the base class still runs QFileDialog's own
        // version.
        static_cast<QDialog&>(dialog).accept(); // QFileDialog hides accept()
    });
    QPushButton* exportButton = button(*window, "Export CSV...");
    ASSERT_NE(exportButton, nullptr);
    exportButton->click();

    EXPECT_EQ(filters, QStringList{"CSV files (*.csv)"});
    const std::string written = fileBytes(path);
    // None of the three alerts holds a line break, so each "\n" ends one record: 1 + 3 = 4.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4) << "the header and three alerts";
}
