#pragma once

#include "platform/StopSignal.h"
#include "position/GpsdLineSplitter.h"
#include "position/GpsdServerAddress.h"
#include "position/PositionItem.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class KVTChannel;
class TcpStream;

// The position source: reads gpsd over its JSON protocol and delivers the gps.* items through
// the channel, beside whatever backend runs.
//
// On a thread of its own it connects to gpsd, asks for its reports (?WATCH with JSON) and turns
// each TPV and SKY report into items. When gpsd cannot be reached or goes away it blanks every
// gps item, writes "GPS lost: <host:port>" to the History once and tries again every 2 s;
// "GPS back: <host:port>" follows when the first report arrives again (not on connecting, as a
// gpsd without a receiver accepts connections and reports nothing). A line that is no report
// (malformed, not JSON) is dropped with a Debug Log line; a line over 64 KiB is discarded unread
// and never held whole, so a peer that never ends its line cannot grow memory.
//
// It delivers values only, never endUpdate(): positions arrive on their own clock, and a
// source's update cycle (which observers of the deliveries count) stays the backend's.
//
// Threads: the constructor, start(), stop() and the destructor on the owner's thread (the GUI
// thread); everything else on the source's thread. The channel must accept deliveries from
// this thread beside the channel thread (the application's channel serialises them) and must
// outlive stop(). stop() returns at once even in the middle of a connection attempt: every
// wait of the thread also watches the stop signal.
class PositionSource {
  public:
    static constexpr std::chrono::milliseconds kRetryPeriod{2000};
    static constexpr std::chrono::milliseconds kConnectTimeLimit{2000};
    static constexpr std::size_t kReadSize = 16 * 1024;
    static constexpr const char* kWatchCommand = "?WATCH={\"enable\":true,\"json\":true}\n";

    PositionSource(GpsdServerAddress address, KVTChannel& channel);
    ~PositionSource();
    PositionSource(const PositionSource&) = delete;
    PositionSource& operator=(const PositionSource&) = delete;

    void start();
    // Ends the thread and waits for it; the channel sees no delivery from it afterwards.
    void stop();

  private:
    enum class Link {
        Starting,  // no attempt has failed and no report has come yet
        Reporting, // reports came on the current connection
        Lost,      // lost, or never reached; "GPS back" follows the next report
    };

    void run();
    // One connection from connecting to its end; the reason it ended (empty when stopped).
    std::string followConnection(TcpStream& stream);
    void takeBytes(const std::string& bytes);
    void takeLine(const std::string& line);
    void reportArrived();
    void loseLink(const std::string& reason);
    void deliver(const std::vector<PositionItem>& items);

    const GpsdServerAddress address_;
    const std::string name_; // host:port for the History
    KVTChannel& channel_;
    StopSignal stop_;
    std::thread thread_;
    // The source's thread only:
    Link link_ = Link::Starting;
    GpsdLineSplitter splitter_;
};
