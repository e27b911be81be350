/*
 * Runs the gpsd link on its own thread: connect, send the watch command, read until the connection
 * ends, then wait and try again. Received bytes pass through the splitter to takeLine(), which
 * parses each line and delivers its items to the channel. The link state decides when a loss or a
 * return is written to the History, so repeated failures stay quiet. The stop signal, raised by
 * the owner's thread, ends both the reading and the waiting.
 */
#include "position/PositionSource.h"

#include "channel/KVTChannel.h"
#include "platform/TcpStream.h"
#include "position/GpsdReport.h"
#include "position/PositionItemBuilder.h"

#include <utility>

PositionSource::PositionSource(GpsdServerAddress address, KVTChannel& channel)
    : address_(std::move(address)), name_(address_.text()), channel_(channel)
{
}

PositionSource::~PositionSource()
{
    stop();
}

void PositionSource::start()
{
    // A second start() while the thread exists does nothing. The signal is not lowered again here,
    // so a stopped source stays stopped.
    if (!thread_.joinable() && !stop_.raised())
        thread_ = std::thread([this] { run(); });
}

void PositionSource::stop()
{
    // The signal must come before the join, or the join would wait for a loop that has no reason
    // to end.
    stop_.raise();
    if (thread_.joinable())
        thread_.join();
}

void PositionSource::run()
{
    TcpStream stream(stop_);
    while (!stop_.raised()) {
        // The retry period counts from the start of the attempt: a refusal after 0.5 s waits
        // another 1.5 s, while a connection that lasted longer than 2 s is followed by a new
        // attempt without a pause.
        const auto attempt = StopSignal::Clock::now();
        std::string reason = followConnection(stream);
        stream.close();
        // Checked before loseLink(), so that an ordinary stop neither blanks the items nor writes
        // "GPS lost".
        if (stop_.raised())
            return;
        loseLink(reason);
        if (!stop_.sleepUntil(attempt + kRetryPeriod))
            return;
    }
}

std::string PositionSource::followConnection(TcpStream& stream)
{
    // Half a line left from the last connection would otherwise be joined to the first line of
    // this one.
    splitter_.reset();
    TcpStream::Outcome outcome = stream.connect(address_.host, address_.port, kConnectTimeLimit);
    if (outcome.ok())
        outcome = stream.writeAll(kWatchCommand);
    std::string bytes;
    while (outcome.ok()) {
        bytes.clear();
        outcome = stream.readSome(bytes, kReadSize);
        if (outcome.ok())
            takeBytes(bytes);
    }
    if (outcome.status == TcpStream::Status::Closed)
        return "gpsd closed the connection";
    return outcome.error;
}

void PositionSource::takeBytes(const std::string& bytes)
{
    splitter_.feed(bytes);
    for (const std::string& note : splitter_.takeNotes())
        channel_.debugLog("gpsd %s: %s", name_.c_str(), note.c_str());
    for (const std::string& line : splitter_.takeLines())
        takeLine(line);
}

void PositionSource::takeLine(const std::string& line)
{
    const GpsdReport report = GpsdReport::read(line);
    switch (report.kind) {
    case GpsdReport::Kind::Tpv:
    case GpsdReport::Kind::Sky:
        // Before the delivery, so "GPS back" is written ahead of the first new values. Other
        // classes do not get here: a VERSION line alone does not count as GPS being back.
        reportArrived();
        deliver(PositionItemBuilder::itemsOf(report));
        break;
    case GpsdReport::Kind::Other: break;
    case GpsdReport::Kind::NotAReport:
        channel_.debugLog("gpsd %s: line dropped: %s", name_.c_str(), report.reason.c_str());
        break;
    }
}

void PositionSource::reportArrived()
{
    if (link_ == Link::Lost)
        channel_.traceLog("GPS back: %s", name_.c_str());
    link_ = Link::Reporting;
}

// Reached after every connection that ended; only the first loss after reports (or at the
// start) is news. The Debug Log keeps the reason of that loss.
void PositionSource::loseLink(const std::string& reason)
{
    if (link_ == Link::Lost)
        return;
    link_ = Link::Lost;
    deliver(PositionItemBuilder::blankItems());
    channel_.traceLog("GPS lost: %s", name_.c_str());
    channel_.debugLog("gpsd %s: %s", name_.c_str(), reason.c_str());
}

void PositionSource::deliver(const std::vector<PositionItem>& items)
{
    for (const PositionItem& item : items)
        channel_.setText(item.id.c_str(), item.value.c_str(), item.index);
}
