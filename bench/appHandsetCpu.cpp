// CPU used by a running KVT that polls the handset simulator over AT commands every 1000 ms
// ("Tarvik" backend, AT interface): starts kvt-handset-sim and KVT on a copy of examples/, lets
// them settle, then reads KVT's user and system time from /proc over the measuring period. The
// simulator logs its dialogue, so the figure comes with the number of requests KVT made.
// Run: app_handset_cpu [seconds] (default 20).

#include "SimulatedKvtCpu.h"

#include <cstdlib>

namespace {

// The examples with "Tarvik" as backend and the AT interface on the given port, polled every
// 1000 ms.
bool prepareWorkingDirectory(const QTemporaryDir& work, const QString& port)
{
    const QDir examples(KVT_SOURCE_DIR "/examples");
    simulated_kvt::copyExample(examples.path(), work);
    QString settings = QString::fromUtf8(simulated_kvt::readAll(examples.filePath("KVT.ini")));
    settings.replace(QRegularExpression("<BackendModel>[^<]*</BackendModel>"),
                     "<BackendModel>Tarvik</BackendModel>");
    QString environment = QString::fromUtf8(simulated_kvt::readAll(examples.filePath("KVT_Env_AT.ini")));
    environment.replace(QRegularExpression("(?m)^QUENLOR_PHONE_COMPORT=.*$"),
                        "QUENLOR_PHONE_COMPORT=" + port);
    environment.replace(QRegularExpression("(?m)^INTERVAL_SLEEP_TIME=.*$"), "INTERVAL_SLEEP_TIME=1000");
    QFile::remove(work.filePath("KVT.ini"));
    return simulated_kvt::writeAll(work.filePath("KVT.ini"), settings.toUtf8()) &&
           simulated_kvt::writeAll(work.filePath("KVT_Env.ini"), environment.toUtf8());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::optional<simulated_kvt::Measurement> measured =
        simulated_kvt::measure(seconds, {"--seed", "1"}, prepareWorkingDirectory, "received: AT%EM=2,");
    if (!measured)
        return 1;
    std::printf("KVT, AT interface on the handset simulator, INTERVAL_SLEEP_TIME 1000, offscreen platform: "
                "%.2f %% of one core over %.1f s, %lld AT%%EM requests (%.1f a second) "
                "(target under 2 %%: %s)\n",
                measured->percentOfCore, measured->seconds, static_cast<long long>(measured->requests),
                measured->requests / measured->seconds, measured->percentOfCore < 2.0 ? "met" : "NOT met");
    return 0;
}
