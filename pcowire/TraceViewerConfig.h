#pragma once

#include "pcowire/ConfigFile.h"
#include "pcowire/PcoProtocol.h"

#include <string>

// The trace viewer's settings in "pco.ini", the file the trace tools share: where it is
// looked for, its keys and defaults, the defaults written back, reloading and saving. The
// viewer keeps one object for its whole life; the file's content stays in memory between
// reading and writing.
//
// Threads: open() runs at the viewer's creation and save() at its destruction. The reload
// operations run on the viewer's control task; the owner makes sure no other thread uses the
// object meanwhile (the values it hands out are copies).
class TraceViewerConfig {
  public:
    static constexpr const char* kDefaultFileName = "pco.ini";
    static constexpr const char* kFallbackDirectory = "../cfg/";
    static constexpr const char* kSystemFile = "/tvx/cfg/pco.ini";
    static constexpr const char* kOpenFailedText = "error while opening default ini-file ;-(\n";

    static constexpr const char* kGeneralSection = "General";
    static constexpr const char* kViewersSection = "Viewers";
    static constexpr const char* kServerNameKey = "ServerName";
    static constexpr const char* kDataSizeKey = "DataSize";
    static constexpr const char* kDataQueueSizeKey = "DataQueueSize";
    static constexpr const char* kStr2IndPathKey = "Str2IndPath";

    static constexpr int kDefaultDataSize = 2300;
    static constexpr int kMaxDataSize = 65535;
    static constexpr int kDefaultDataQueueSize = 1000;
    static constexpr const char* kDefaultStr2IndPath = ".";
    // Longest queue name and table directory the viewer holds.
    static constexpr std::size_t kMaxServerNameLength = 50;
    static constexpr std::size_t kMaxStr2IndPathLength = 499;

    // The last place the file is looked for; tests point it elsewhere.
    explicit TraceViewerConfig(std::string systemFile = kSystemFile);

    // Finds and reads the file (the given name, "pco.ini" when none, then "../cfg/" followed by
    // the name, then the system file), takes the settings and stores replaced defaults.
    // 0, or -3 when no file was found (the text above then goes to the standard output).
    int open(const char* name);

    const std::string& serverName() const { return serverName_; }
    int dataSize() const { return dataSize_; }
    int dataQueueSize() const { return dataQueueSize_; }

    // [Viewers] Str2IndPath, "." when empty, cut to its longest length.
    std::string str2indPath();

    // The receiver's reload: the file is read again, pinned entries stay.
    bool reload();
    // The table directory read again from the file, the program's own value not kept.
    std::string reloadStr2IndPath();
    // Stores the viewer's table directory when it differs from the file's, so that it is saved.
    void keepStr2IndPath(const std::string& path);

    // Writes the file back, merged with what others wrote meanwhile.
    bool save() { return file_.save(); }

    ConfigFile& file() { return file_; }

    // A path of the configuration with backslashes as directory separators made usable here.
    static std::string nativePath(std::string path);

  private:
    bool loadFirstOf(const std::string& name);
    void takeSettings();

    ConfigFile file_;
    std::string systemFile_;
    std::string serverName_ = pco::kDefaultServerQueue;
    int dataSize_ = kDefaultDataSize;
    int dataQueueSize_ = kDefaultDataQueueSize;
};
