/*
 * Records what code under test sends through a channel, and supplies scratch files and environment
 * text to feed it. Item values are turned into text by their setter and stored through one private
 * method, while both message box calls end in another. Log calls format their own line and append
 * it. The accessors hand out copies made under the same mutex, so a test can look while other
 * threads still deliver. A test typically adjusts the environment entries, renders them to text
 * and writes that into the temporary folder.
 */
#pragma once

#include "channel/KVTChannel.h"
#include "platform/TextFormat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// The channel the engines deliver through, keeping what arrives so tests can read it: the
// values by item address, message boxes and log lines. Boxes are answered with OK (6) and
// also written to standard error, where death tests see them.
//
// Threads: any thread may deliver; one mutex guards everything kept.
class EngineTestChannel : public KVTChannel {
  public:
    // With updates at 0 the item address has had no delivery, which tells it apart from one that
    // was sent an empty text.
    struct Value {
        std::string text;
        int updates = 0;
    };

    void setDouble(const char* itemId, double value, int index) override
    {
        // Three decimals are kept, so 1.5 is stored as "1.500" and 0.0004 as "0.000"; expected
        // texts in tests must be written that way.
        keep(itemId, TextFormat::format(400, "%3.3f", value), index);
    }
    void setInt64(const char* itemId, std::int64_t value, int index) override
    {
        keep(itemId, std::to_string(value), index);
    }
    void setInt(const char* itemId, int value, int index) override
    {
        keep(itemId, std::to_string(value), index);
    }
    void setBool(const char* itemId, bool value, int index) override
    {
        keep(itemId, value ? "true" : "false", index);
    }
    void setText(const char* itemId, const char* value, int index) override
    {
        // A null pointer is stored as the text NULL, so it can't be told from a caller sending
        // those four letters, but it does differ from an empty text.
        keep(itemId, value != nullptr ? value : "NULL", index);
    }
    void endUpdate() override {}
    int showMessage(const char* text) override { return box(text); }
    int messageBox(const char* format, int, unsigned type, ...) override
    {
        std::va_list arguments;
        va_start(arguments, type);
        const std::string text = TextFormat::vformat(100000, format, arguments);
        va_end(arguments);
        return box(text);
    }
    void debugLog(const char* format, ...) override
    {
        std::va_list arguments;
        va_start(arguments, format);
        const std::string text = TextFormat::vformat(10000, format, arguments);
        va_end(arguments);
        // Formatting is finished before the lock is taken, so other threads wait only for the
        // append.
        std::lock_guard lock(mutex_);
        debugLines_.push_back(text);
    }
    void traceLog(const char* format, ...) override
    {
        std::va_list arguments;
        va_start(arguments, format);
        const std::string text = TextFormat::vformat(10000, format, arguments);
        va_end(arguments);
        std::lock_guard lock(mutex_);
        traceLines_.push_back(text);
    }
    void setTextColor(const std::string&, int, const std::string&) override {}
    void setBackgroundColor(const std::string&, int, const std::string&) override {}

    // Returns a copy, because a reference would be read after the lock is released, while another
    // thread may be appending.
    std::vector<std::string> boxes() const
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    std::vector<std::string> traceLines() const
    {
        std::lock_guard lock(mutex_);
        return traceLines_;
    }
    // The last text delivered to the item address, and how many deliveries it had.
    Value value(const std::string& itemId, int index = -1) const
    {
        std::lock_guard lock(mutex_);
        // The index is part of the key: a value delivered with index 2 isn't found under the
        // default -1. Using find keeps a query from creating an entry.
        const auto found = values_.find({itemId, index});
        return found != values_.end() ? found->second : Value{};
    }
    // Counts item values across all addresses; message boxes and log lines don't add to it.
    std::size_t deliveries() const
    {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

  private:
    void keep(const char* itemId, std::string text, int index)
    {
        std::lock_guard lock(mutex_);
        // The first delivery creates the entry with updates at 0. Sending 5 and then 7 to one
        // address leaves text "7", updates 2 and adds 2 to the total; repeating an equal value
        // counts too.
        Value& value = values_[{itemId, index}];
        value.text = std::move(text);
        ++value.updates;
        ++deliveries_;
    }
    int box(const std::string& text)
    {
        // Printed before the lock is taken, so with several threads the order on standard error
        // may differ from the order in boxes_.
        std::fprintf(stderr, "MESSAGE BOX: %s\n", text.c_str());
        std::lock_guard lock(mutex_);
        boxes_.push_back(text);
        return 6;
    }

    // Mutable so that the const accessors can lock it. It isn't recursive: code holding it must
    // not call another method that locks.
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, Value> values_;
    std::size_t deliveries_ = 0;
    std::vector<std::string> boxes_;
    std::vector<std::string> traceLines_;
    std::vector<std::string> debugLines_;
};

// A fresh folder under /tmp, removed with everything in it at the end.
class TemporaryFolder {
  public:
    TemporaryFolder()
    {
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/kvtengineXXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "no temporary folder";
        path_ = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    // A copy would remove the same folder a second time, and the first one destroyed would take
    // the files from the other.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Only builds the path and creates nothing. The name should be relative, as an absolute one
    // replaces the folder when joined.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps line ends as given. An existing file is replaced, and the temporary
        // stream closes at the end of this statement, so the text can be read back right after.
        std::ofstream(file(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const
    {
        // A file that can't be opened gives an empty text, the same as an empty file.
        std::ifstream stream(file(name), std::ios::binary);
        std::ostringstream text;
        text << stream.rdbuf();
        return text.str();
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The entries of an environment file; tests change single ones before writing it.
struct EnvironmentEntries {
    // All entries are strings, numbers and switches included, so a test can also write values that
    // are malformed.
    std::string interfaceKind = "AT";
    std::string logAtCommands = "FALSE";
    std::string intervalSleepTime = "100";
    std::string baudRate = "115200";
    std::string byteSize = "8";
    std::string parity = "NOPARITY";
    std::string stopBits = "ONESTOPBIT";
    std::string flowControl = "NONE";
    std::string referencePort = "COM2";
    std::string quenlorPort = "COM1";
    std::string pcoDir = "C:\\pco";
    std::string pcoComPortNum = "COM3";
    std::string pcoBaudrate = "115200";

    std::string text() const
    {
        // Values go in verbatim, with no escaping or checking, and every line ends in CR LF.
        // Setting baudRate to "9600" changes only BAUDRATE under [COMPORT]; PCO_COMPORT_BAUDRATE
        // has its own field.
        return "[KVT]\r\nKVT_INTERFACE=" + interfaceKind + "\r\nLOG_AT_COMMANDS=" + logAtCommands +
               "\r\nINTERVAL_SLEEP_TIME=" + intervalSleepTime + "\r\n\r\n[COMPORT]\r\nBAUDRATE=" + baudRate +
               "\r\nBYTESIZE=" + byteSize + "\r\nPARITY=" + parity + "\r\nSTOPBITS=" + stopBits +
               "\r\nFLOWCONTROL=" + flowControl + "\r\nREFERENCE_PHONE_COMPORT=" + referencePort +
               "\r\nQUENLOR_PHONE_COMPORT=" + quenlorPort + "\r\n\r\n[PCO]\r\nPCO_DIR=" + pcoDir +
               "\r\nPCO_COMPORT_NUM=" + pcoComPortNum + "\r\nPCO_COMPORT_BAUDRATE=" + pcoBaudrate + "\r\n";
    }
};
