#pragma once

// CPU used by a running KVT that polls a simulator (the handset or a module) on its
// pseudo-terminal: starts kvt-handset-sim with its dialogue logged and KVT on a prepared copy
// of an example folder, lets them settle, then reads KVT's user and system time from /proc over
// the measuring period, with the number of requests the simulator logged meanwhile.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "ProcessCpuTime.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace simulated_kvt {

inline QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& fileName, const QByteArray& content)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Copies the files of an example folder (and the GUI definition's schema) into the work folder.
inline void copyExample(const QString& folder, const QTemporaryDir& work)
{
    const QDir examples(folder);
    for (const QString& name : examples.entryList(QDir::Files))
        QFile::copy(examples.filePath(name), work.filePath(name));
    QFile::copy(KVT_SOURCE_DIR "/examples/KVTGuiDefinition.xsd", work.filePath("KVTGuiDefinition.xsd"));
}

inline void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

struct Measurement {
    double percentOfCore = 0;
    double seconds = 0;
    qsizetype requests = 0;
};

// simulatorOptions come after "--verbose --symlink <port>"; prepare writes the work folder for
// that port; requestMarker is the text whose count in the simulator's log counts the requests.
inline std::optional<Measurement>
measure(int seconds, const QStringList& simulatorOptions,
        const std::function<bool(const QTemporaryDir&, const QString&)>& prepare,
        const QByteArray& requestMarker)
{
    QTemporaryDir work;
    const QString port = work.filePath("device");
    const QString log = work.filePath("simulator.log");
    QProcess simulator;
    simulator.setStandardErrorFile(log);
    simulator.start(HANDSET_SIM_PROGRAM, QStringList{"--verbose", "--symlink", port} + simulatorOptions);
    if (!simulator.waitForStarted(5000) || !simulator.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return std::nullopt;
    }
    if (!prepare(work, port)) {
        stop(simulator);
        return std::nullopt;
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
        return std::nullopt;
    }
    QThread::sleep(3); // start-up, the first pages painted, the first poll cycles
    const double before = processCpuSeconds(kvt.processId());
    const qsizetype requestsBefore = readAll(log).count(requestMarker);
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double after = processCpuSeconds(kvt.processId());
    Measurement measurement;
    measurement.seconds = wall.nsecsElapsed() / 1e9;
    measurement.requests = readAll(log).count(requestMarker) - requestsBefore;
    stop(kvt);
    stop(simulator);
    if (before < 0 || after < 0 || measurement.requests == 0) {
        std::fprintf(stderr, "KVT ended early or made no requests\n");
        return std::nullopt;
    }
    measurement.percentOfCore = 100.0 * (after - before) / measurement.seconds;
    return measurement;
}

} // namespace simulated_kvt
