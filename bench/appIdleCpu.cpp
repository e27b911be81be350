// CPU used by a running KVT with the Simulation backend at its example interval (500 ms):
// starts the real program on a copy of examples/, lets it settle, then reads its user and
// system time from /proc over the measuring period. Run: app_idle_cpu [seconds] (default 30).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "ProcessCpuTime.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QTemporaryDir work;
    const QDir examples(KVT_SOURCE_DIR "/examples");
    for (const QString& name : examples.entryList(QDir::Files))
        QFile::copy(examples.filePath(name), work.filePath(name));

    QProcess kvt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains("DISPLAY"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    kvt.setProcessEnvironment(environment);
    kvt.setWorkingDirectory(work.path());
    kvt.setProcessChannelMode(QProcess::ForwardedChannels);
    kvt.start(KVT_PROGRAM, {});
    if (!kvt.waitForStarted(5000))
        return 1;
    QThread::sleep(3); // start-up and the first pages painted
    const double before = processCpuSeconds(kvt.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double after = processCpuSeconds(kvt.processId());
    const double elapsed = wall.nsecsElapsed() / 1e9;
    kvt.terminate();
    kvt.waitForFinished(5000);
    if (before < 0 || after < 0)
        return 1;
    const double percent = 100.0 * (after - before) / elapsed;
    std::printf("KVT, Simulation backend at 500 ms, %s platform: %.2f %% of one core over %.1f s "
                "(target under 2 %%: %s)\n",
                environment.contains("DISPLAY") ? "xcb" : "offscreen", percent, elapsed,
                percent < 2.0 ? "met" : "NOT met");
    return 0;
}
