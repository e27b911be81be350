// CPU used by a running KVT that polls the handset simulator over AT commands every 1000 ms
// ("Tarvik" backend, AT interface): starts kvt-handset-sim and KVT on a copy of examples/, lets
// them settle, then reads KVT's user and system time from /proc over the measuring period. The
// simulator logs its dialogue, so the figure comes with the number of requests KVT made.
// Run: app_handset_cpu [seconds] (default 20).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "ProcessCpuTime.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& fileName, const QByteArray& content)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The examples with "Tarvik" as backend and the AT interface on the given port, polled every
// 1000 ms.
bool prepareWorkingDirectory(const QTemporaryDir& work, const QString& port)
{
    const QDir examples(KVT_SOURCE_DIR "/examples");
    for (const QString& name : examples.entryList(QDir::Files))
        QFile::copy(examples.filePath(name), work.filePath(name));
    QString settings = QString::fromUtf8(readAll(examples.filePath("KVT.ini")));
    settings.replace(QRegularExpression("<BackendModel>[^<]*</BackendModel>"),
                     "<BackendModel>Tarvik</BackendModel>");
    QString environment = QString::fromUtf8(readAll(examples.filePath("KVT_Env_AT.ini")));
    environment.replace(QRegularExpression("(?m)^QUENLOR_PHONE_COMPORT=.*$"),
                        "QUENLOR_PHONE_COMPORT=" + port);
    environment.replace(QRegularExpression("(?m)^INTERVAL_SLEEP_TIME=.*$"), "INTERVAL_SLEEP_TIME=1000");
    QFile::remove(work.filePath("KVT.ini"));
    return writeAll(work.filePath("KVT.ini"), settings.toUtf8()) &&
           writeAll(work.filePath("KVT_Env.ini"), environment.toUtf8());
}

qsizetype requestsLogged(const QString& logName)
{
    return readAll(logName).count("received: AT%EM=2,");
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir work;
    const QString port = work.filePath("handset");
    const QString log = work.filePath("handset.log");

    QProcess simulator;
    simulator.setStandardErrorFile(log);
    simulator.start(HANDSET_SIM_PROGRAM, {"--seed", "1", "--verbose", "--symlink", port});
    if (!simulator.waitForStarted(5000) || !simulator.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the handset simulator did not start\n");
        return 1;
    }
    if (!prepareWorkingDirectory(work, port)) {
        stop(simulator);
        return 1;
    }

    QProcess kvt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    kvt.setProcessEnvironment(environment);
    kvt.setWorkingDirectory(work.path());
    kvt.setProcessChannelMode(QProcess::ForwardedChannels);
    kvt.start(KVT_PROGRAM, {});
    if (!kvt.waitForStarted(5000)) {
        stop(simulator);
        return 1;
    }
    QThread::sleep(3); // start-up, the first pages painted, the first poll cycles
    const double before = processCpuSeconds(kvt.processId());
    const qsizetype requestsBefore = requestsLogged(log);
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double after = processCpuSeconds(kvt.processId());
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const qsizetype requests = requestsLogged(log) - requestsBefore;
    stop(kvt);
    stop(simulator);
    if (before < 0 || after < 0 || requests == 0) {
        std::fprintf(stderr, "KVT ended early or made no requests\n");
        return 1;
    }
    const double percent = 100.0 * (after - before) / elapsed;
    std::printf("KVT, AT interface on the handset simulator, INTERVAL_SLEEP_TIME 1000, offscreen platform: "
                "%.2f %% of one core over %.1f s, %lld AT%%EM requests (%.1f a second) "
                "(target under 2 %%: %s)\n",
                percent, elapsed, static_cast<long long>(requests), requests / elapsed,
                percent < 2.0 ? "met" : "NOT met");
    return 0;
}
