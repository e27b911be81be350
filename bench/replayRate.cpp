// Replay as fast as possible: a recording of 200 items is made with the recording writer (its
// deliveries then spaced 1 ms apart, so that the few milliseconds played at the recorded pace
// before the speed is switched count for nothing), and a real KVT with the "Replay" backend
// plays it through the channel into its pages. Reports deliveries a second from the switch to
// "as fast as possible" until the replay finishes (target at least 500,000).
// Run: replay_rate [deliveries, default 2000000] [directory, default /dev/shm or /tmp].

#include "app/BackendReplay.h"
#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/ProcessModel.h"
#include "platform/MessagePresenter.h"
#include "recording/RecordingWriter.h"
#include "session/ReplayBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int kItems = 200;

class PrintingPresenter : public MessagePresenter {
  public:
    int present(const std::string& text, unsigned) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return ANSWER_OK;
    }
};

std::string itemName(int item)
{
    return "V" + std::to_string(item);
}

bool writeRecording(const std::string& path, long deliveries)
{
    {
        RecordingWriter writer;
        writer.setQueueLimitBytes(std::size_t{1} << 31);
        if (!writer.start(path, SessionFacts{}))
            return false;
        for (long delivery = 0; delivery < deliveries; ++delivery)
            writer.appendValue(itemName(static_cast<int>(delivery % kItems)), -1,
                               std::to_string((delivery * 7919) % 32768));
        writer.stop();
        if (writer.hasFailed())
            return false;
    }
    sqlite3* database = nullptr;
    const bool spaced =
        sqlite3_open(path.c_str(), &database) == SQLITE_OK &&
        sqlite3_exec(database, "UPDATE value SET t_us = seq * 1000", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return spaced;
}

void writeSettings(const std::string& recording)
{
    std::ofstream("KVT.ini") << "<KVTSettings><ProcessModel>SingleProcess</ProcessModel>"
                                "<BackendModel>Replay</BackendModel>"
                                "<GuiDefinitionFile>pages.xml</GuiDefinitionFile>"
                                "<ReplayFile>"
                             << recording << "</ReplayFile></KVTSettings>\n";
    std::ofstream pages("pages.xml");
    pages << "<?xml version=\"1.0\"?>\n<GuiDefinition>\n<Page title=\"Values\">\n";
    for (int item = 0; item < kItems; ++item)
        pages << "<TextItem row=\"" << item % 50 << "\" column=\"" << item / 50 << "\" item_id=\""
              << itemName(item) << "\" width_in_chars=\"8\"/>\n";
    pages << "</Page>\n</GuiDefinition>\n";
}

} // namespace

int main(int argc, char* argv[])
{
    const long deliveries = argc > 1 ? std::atol(argv[1]) : 2000000;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const fs::path directory = base / ("replay_rate-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    fs::current_path(directory);
    qputenv("XDG_CONFIG_HOME", (directory / "config").c_str());
    QApplication application(argc, argv);
    PrintingPresenter presenter;
    MessagePresenter::install(&presenter);

    const std::string recording = (directory / "drive.kvtrec").string();
    if (!writeRecording(recording, deliveries)) {
        std::fprintf(stderr, "cannot write the recording\n");
        return 1;
    }
    writeSettings(recording);
    CKVTApp kvt;
    if (!kvt.initInstance())
        return 1;
    ReplayFeed* replay = nullptr;
    QElapsedTimer waited;
    waited.start();
    while ((replay == nullptr || !replay->isReady()) && waited.elapsed() < 10000) {
        QTest::qWait(1);
        auto* backend = dynamic_cast<BackendReplay*>(getBackendIfCreated());
        replay = backend != nullptr ? &backend->feed() : nullptr;
    }
    if (replay == nullptr || !replay->isReady())
        return 1;
    // Chosen on the replay bar, which hands its choice to the backend once it is ready.
    QComboBox* speed = kvt.mainFrame()->replayBar()->speedBox();
    speed->setCurrentIndex(speed->findData(0.0));
    while (replay->speed() != 0.0)
        QTest::qWait(1);
    QElapsedTimer played;
    played.start();
    while (!replay->hasFinished() && played.elapsed() < 120000)
        QTest::qWait(5);
    const double seconds = static_cast<double>(played.nsecsElapsed()) / 1e9;
    const bool finished = replay->hasFinished();
    std::printf("replay of %ld deliveries into %d items, as fast as possible: %.0f deliveries/s%s "
                "(target >= 500000)\n",
                deliveries, kItems, static_cast<double>(deliveries) / seconds,
                finished ? "" : " (did not finish)");
    kvt.mainFrame()->close();
    QTest::qWait(200);
    fs::current_path(base);
    fs::remove_all(directory);
    return finished ? 0 : 1;
}
