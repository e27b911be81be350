#include "maker/obrin/ObrinOptions.h"
#include "maker/obrin/ObrinServer.h"
#include "pcowire/ConfigFile.h"
#include "pcowire/PcoProtocol.h"
#include "pcowire/TraceViewerConfig.h"
#include "version/Version.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The queue name: the option, else the settings file's [General] ServerName, else PCOS.
std::string queueName(const ObrinOptions& options)
{
    if (!options.queueName.empty())
        return options.queueName;
    if (!options.settingsFile.empty()) {
        ConfigFile settings;
        settings.setFileName(TraceViewerConfig::nativePath(options.settingsFile));
        if (!settings.load(false))
            std::fprintf(stderr, "obrin: cannot read the settings file %s\n", options.settingsFile.c_str());
        const std::string name = settings.getValue("General", "ServerName");
        if (!name.empty() && name.size() <= 50)
            return name;
    }
    return pco::kDefaultServerQueue;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::puts("obrin " KVT_VERSION);
        return 0;
    }
    ObrinOptions options;
    std::string error;
    const auto words = obrinOptionWords(std::getenv(ObrinOptions::kEnvironmentVariable), argc, argv);
    switch (parseObrinOptions(words, options, &error)) {
    case ObrinParse::Help: std::fputs(obrinUsage(argv[0]).c_str(), stdout); return 0;
    case ObrinParse::Error: std::fprintf(stderr, "%s: %s (see --help)\n", argv[0], error.c_str()); return 2;
    case ObrinParse::Run: break;
    }
    if (options.printTableVersion > 0) {
        std::fputs(
            EmStackSimulator::coveringTable(static_cast<std::uint32_t>(options.printTableVersion)).c_str(),
            stdout);
        return 0;
    }
    std::unique_ptr<Str2IndCodebook> codebook;
    if (!options.tablePath.empty()) {
        codebook = std::make_unique<Str2IndCodebook>();
        if (!codebook->load(options.tablePath, &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 2;
        }
    }

    // Signals are taken by one thread with sigwait, so the stop runs as ordinary code.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ObrinServer server(options, queueName(options), std::move(codebook), stderr);
    std::thread signalThread([&server, signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.requestStop();
    });
    const int status = server.run();
    pthread_kill(signalThread.native_handle(), SIGUSR1);
    signalThread.join();
    return status;
}
