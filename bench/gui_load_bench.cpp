// Loading a generated GUI definition of 10,000 items (5,000 labels and 5,000 text items with a
// threshold each, on 20 pages): parsing, building the objects, and the widgets of every page.
// Prints the time of each step, best of several runs.

#include "gui_bench_definition.h"

#include "gui/CKVTView.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"
#include "platform/xml/XmlPlatform.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread: on a shared machine the wall-clock time also counts other loads.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    XmlPlatform xml;
    QTemporaryDir directory;
    const std::string fileName = directory.filePath("bench.xml").toStdString();
    constexpr int pages = 20;
    constexpr int rowsPerPage = 250;
    writeBenchDefinition(fileName, pages, rowsPerPage, 1, true, true);

    double bestLoad = 1e9;
    double bestWidgets = 1e9;
    double bestTotal = 1e9;
    double bestCpu = 1e9;
    for (int run = 0; run < 5; ++run) {
        GuiDefinition definition;
        const Clock::time_point start = Clock::now();
        const double cpuStart = threadCpuMilliseconds();
        if (GuiDefinitionLoader(definition).load(fileName) == nullptr) {
            std::fprintf(stderr, "loading failed\n");
            return 1;
        }
        const double load = millisecondsSince(start);
        const Clock::time_point widgetsStart = Clock::now();
        std::vector<std::unique_ptr<CKVTView>> views;
        for (int page = 0; page < definition.pageCount(); ++page)
            views.push_back(std::make_unique<CKVTView>(definition));
        const double widgets = millisecondsSince(widgetsStart);
        bestCpu = std::min(bestCpu, threadCpuMilliseconds() - cpuStart);
        bestLoad = std::min(bestLoad, load);
        bestWidgets = std::min(bestWidgets, widgets);
        bestTotal = std::min(bestTotal, load + widgets);
        QCoreApplication::processEvents();
    }
    std::printf("definition: %d pages, %d items (%d text items with a threshold)\n", pages,
                pages * rowsPerPage * 2, pages * rowsPerPage);
    std::printf("parse and objects: %.1f ms\nwidgets of all pages: %.1f ms\ntotal: %.1f ms wall clock,"
                " %.1f ms CPU (best of 5)\n",
                bestLoad, bestWidgets, bestTotal, bestCpu);
    return 0;
}
