// CPU used by a running KVT that polls the module simulator every 1000 ms ("Tarvik" backend,
// MODEM interface, the pages of examples/modem), one run per dialect.
// Run: app_modem_cpu [seconds] (default 20 for each dialect).

#include "SimulatedKvtCpu.h"

#include <cstdlib>

namespace {

// examples/modem with its PORT on the simulator's link, polled every 1000 ms.
bool prepareWorkingDirectory(const QTemporaryDir& work, const QString& port)
{
    simulated_kvt::copyExample(KVT_SOURCE_DIR "/examples/modem", work);
    QString environment = QString::fromUtf8(simulated_kvt::readAll(work.filePath("KVT_Env.ini")));
    environment.replace(QRegularExpression("(?m)^PORT=.*$"), "PORT=" + port);
    environment.replace(QRegularExpression("(?m)^INTERVAL_SLEEP_TIME=.*$"), "INTERVAL_SLEEP_TIME=1000");
    return QFile::remove(work.filePath("KVT_Env.ini")) &&
           simulated_kvt::writeAll(work.filePath("KVT_Env.ini"), environment.toUtf8());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    int failures = 0;
    for (const char* dialect : {"generic", "quectel", "simcom-cpsi", "simcom-ceng"}) {
        // Every poll cycle begins with the operator query.
        const std::optional<simulated_kvt::Measurement> measured = simulated_kvt::measure(
            seconds, {"--seed", "1", "--dialect", dialect}, prepareWorkingDirectory, "received: AT+COPS?");
        if (!measured) {
            ++failures;
            continue;
        }
        std::printf("KVT, MODEM interface on the %s module simulator, INTERVAL_SLEEP_TIME 1000, offscreen "
                    "platform: %.2f %% of one core over %.1f s, %lld poll cycles (target under 1 %%: %s)\n",
                    dialect, measured->percentOfCore, measured->seconds,
                    static_cast<long long>(measured->requests),
                    measured->percentOfCore < 1.0 ? "met" : "NOT met");
    }
    return failures == 0 ? 0 : 1;
}
