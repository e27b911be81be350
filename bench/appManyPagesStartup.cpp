// Start-up time of KVT on generated definitions with many pages or a page title as long as a
// title may be: from starting the process to the main window shown with its first page, and
// to the event queue settled afterwards (every posted layout and paint done).
// Run: app_many_pages [rounds]. Each round starts this program as a child per definition; the
// child prints "shown" and "settled", and the parent times from the start to each line.
// Target: a 1,000-page definition (short titles) settles in under 2 s.

#include "app/CKVTApp.h"
#include "app/CMainFrame.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string definitionWithPages(int pages, const std::string& titleText)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<GuiDefinition>\n";
    for (int page = 0; page < pages; ++page) {
        xml += "<Page title=\"" + titleText + std::to_string(page) + "\">";
        for (int row = 0; row < 5; ++row) {
            const std::string r = std::to_string(row);
            xml += "<Label row=\"" + r + "\" column=\"0\" label_id=\"Value " + r + "\"/>";
            xml += "<TextItem row=\"" + r + "\" column=\"1\" item_id=\"Item" + r + "\"/>";
        }
        xml += "</Page>\n";
    }
    return xml + "</GuiDefinition>\n";
}

bool writeFile(const QString& path, const std::string& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(content.data(), qint64(content.size())) == qint64(content.size());
}

int runKvtChild(int argc, char* argv[])
{
    QApplication application(argc, argv);
    CKVTApp kvt;
    if (!kvt.initInstance())
        return kvt.exitCode();
    QMdiSubWindow* page = kvt.mainFrame()->mdiArea()->activeSubWindow();
    if (!QTest::qWaitForWindowExposed(kvt.mainFrame()) || page == nullptr || !page->isVisible())
        return 3;
    std::puts("shown");
    std::fflush(stdout);
    // A zero timer fires once the queue holds nothing older than it.
    QTimer::singleShot(0, [] {
        std::puts("settled");
        std::fflush(stdout);
        std::_Exit(0);
    });
    return QApplication::exec();
}

struct Timing {
    double shown = -1;
    double settled = -1;
};

Timing timeChild(const QString& directory)
{
    QProcess child;
    child.setWorkingDirectory(directory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", directory + "/config");
    child.setProcessEnvironment(environment);
    Timing timing;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {"--kvt"});
    for (double* mark : {&timing.shown, &timing.settled}) {
        while (!child.canReadLine() && child.waitForReadyRead(60000)) {
        }
        if (!child.canReadLine())
            break;
        child.readLine();
        *mark = timer.nsecsElapsed() / 1e9;
    }
    if (!child.waitForFinished(5000))
        child.kill();
    return timing;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Scenario {
    const char* name;
    int pages;
    std::string titleText;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--kvt") == 0)
        return runKvtChild(argc, argv);

    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const Scenario scenarios[] = {
        {"3 pages", 3, "Page "},
        {"400 pages", 400, "Page "},
        {"1,000 pages", 1000, "Page "},
        {"1 page, 64 KiB title", 1, std::string(64 * 1024 - 8, 't')},
        {"1,000 pages, 4 KiB titles", 1000, std::string(4 * 1024 - 8, 't')},
    };
    std::printf("KVT start-up, median of %d (offscreen platform): shown / settled\n", rounds);
    bool met = true;
    for (const Scenario& scenario : scenarios) {
        QTemporaryDir work;
        const std::string settings =
            "<?xml version=\"1.0\"?>\n<KVTSettings><ProcessModel>SingleProcess</ProcessModel>"
            "<BackendModel>Simulation</BackendModel>"
            "<GuiDefinitionFile>pages.xml</GuiDefinitionFile></KVTSettings>\n";
        if (!writeFile(work.filePath("KVT.ini"), settings) ||
            !writeFile(work.filePath("pages.xml"), definitionWithPages(scenario.pages, scenario.titleText))) {
            std::fprintf(stderr, "cannot write the files\n");
            return 1;
        }
        std::vector<double> shown;
        std::vector<double> settled;
        for (int round = 0; round < rounds; ++round) {
            const Timing timing = timeChild(work.path());
            if (timing.settled < 0) {
                std::fprintf(stderr, "%s: the child did not settle within 60 s\n", scenario.name);
                return 1;
            }
            shown.push_back(timing.shown);
            settled.push_back(timing.settled);
        }
        std::printf("  %-28s %7.3f s / %7.3f s\n", scenario.name, median(shown), median(settled));
        // The target is for an ordinary definition; the one with 4 KiB titles is a 4 MB file
        // and only has to start in bounded time.
        if (scenario.pages == 1000 && scenario.titleText.size() < 64)
            met = met && median(settled) < 2.0;
    }
    std::printf("  target: 1,000 pages settled in under 2 s -> %s\n", met ? "met" : "NOT met");
    return 0;
}
