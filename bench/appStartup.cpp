// Start-up time of KVT on the example definition, from starting the process to the first page
// shown, side by side with a bare Qt main window started the same way in the same run.
// Run: app_startup [rounds]. Each round starts this program twice as a child: once as KVT
// (in a copy of examples/), once as the bare window; a child prints "shown" when its window
// is exposed, and the parent times from the start to that line.

#include "app/CKVTApp.h"
#include "app/CMainFrame.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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
    std::_Exit(0); // the measurement is over; no close handshake needed
}

int runBareChild(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    std::puts("shown");
    std::fflush(stdout);
    std::_Exit(0);
}

double timeChild(const QString& mode, const QString& directory)
{
    QProcess child;
    child.setWorkingDirectory(directory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", directory + "/config");
    child.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    while (!child.canReadLine() && child.waitForReadyRead(10000)) {
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool shown = child.readLine().startsWith("shown");
    child.waitForFinished(5000);
    return shown ? seconds : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--kvt") == 0)
        return runKvtChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return runBareChild(argc, argv);

    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir work;
    const QDir examples(KVT_SOURCE_DIR "/examples");
    for (const QString& name : examples.entryList(QDir::Files))
        QFile::copy(examples.filePath(name), work.filePath(name));

    std::vector<double> kvt;
    std::vector<double> bare;
    for (int round = 0; round < rounds; ++round) {
        kvt.push_back(timeChild("--kvt", work.path()));
        bare.push_back(timeChild("--bare", work.path()));
        if (kvt.back() < 0 || bare.back() < 0) {
            std::fprintf(stderr, "a child did not show its window\n");
            return 1;
        }
    }
    const double kvtMedian = median(kvt);
    const double bareMedian = median(bare);
    std::printf("start-up to the first shown page, median of %d (offscreen platform):\n", rounds);
    std::printf("  KVT on examples/      %.3f s (best %.3f s)\n", kvtMedian,
                *std::min_element(kvt.begin(), kvt.end()));
    std::printf("  bare Qt main window   %.3f s (best %.3f s)\n", bareMedian,
                *std::min_element(bare.begin(), bare.end()));
    std::printf("  target: KVT under 0.250 s -> %s\n", kvtMedian < 0.25 ? "met" : "NOT met");
    return 0;
}
