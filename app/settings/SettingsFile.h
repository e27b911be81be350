#pragma once

#include <map>
#include <string>

// The program's settings: "KVT.ini", an XML document in which every element defines the key
// of its local name with its direct character content as the value. Read once at start-up;
// afterwards only looked up.
//
// Threads: load() and override() run on the GUI thread before any other thread exists; lookup() and
// lookupInt() may then be called from any thread without a lock, because the table is not
// changed after loading. Each lookup returns its own copy.
class SettingsFile {
  public:
    // The keys the program reads, spelled once.
    static constexpr const char* kBackendModelKey = "BackendModel";
    static constexpr const char* kProcessModelKey = "ProcessModel";
    static constexpr const char* kGuiDefinitionFileKey = "GuiDefinitionFile";
    static constexpr const char* kSimulationIntervalKey = "SimulationInterval";
    static constexpr const char* kLoggerLimitKey = "LoggerLimit";
    static constexpr const char* kSchemaFileNameKey = "SchemaFileName";
    // A session recording started at start-up into this file (strftime fields allowed).
    static constexpr const char* kRecordFileKey = "RecordFile";
    // The recording that the "Replay" backend plays.
    static constexpr const char* kReplayFileKey = "ReplayFile";
    // gpsd's address as host:port; missing or empty: no position source.
    static constexpr const char* kGpsdServerKey = "GpsdServer";
    // "on" runs the cell watch; off when missing.
    static constexpr const char* kCellWatchKey = "CellWatch";
    // The home networks' MCCs for the cell watch, a comma list.
    static constexpr const char* kHomeMccKey = "HomeMcc";

    SettingsFile();
    static SettingsFile& instance();

    // Parses the file (relative to the current directory) into the table; true when the
    // parser reported no problem. Unless quiet, each problem is shown in a message box
    // followed by the load message; keys read before a problem stay.
    bool load(const char* fileName, bool quiet);

    // Sets a key for this run only, over what the file says (the file is not changed).
    void override(const char* key, std::string value);

    // The value, or an empty text when the key is absent.
    std::string lookup(const char* key) const;
    // defaultValue when lookup() gives an empty text, otherwise the leading integer of the
    // text as atoi reads it (0 without digits), held to the range of int.
    int lookupInt(const char* key, int defaultValue) const;

  private:
    std::map<std::string, std::string> values;
};
