/*
 * Turns received buffers into trace values and sends the viewer's own status texts round the same
 * way. parseData first decodes the buffer by the current protocol state, then fills in missing
 * names, and last lets the STR2IND handler take in version announcements and compressed traces,
 * whose text it swaps for the handler's status text. showStatus goes the other way: it packs a
 * text as a binary message and writes it to the data queue. The constructor and destructor carry
 * the STR2IND directory from the settings and back.
 */
#include "testif/PcoViewerBase.h"

#include "maker/tavra/tavra.h"
#include "pcowire/BinaryTraceMessage.h"
#include "pcowire/QueueMessage.h"
#include "pcowire/TextTraceRecord.h"
#include "testif/Str2IndTable.h"

#include <ctime>

namespace {

// Local time of day in milliseconds: 01:02:03.456 gives 3723 seconds and so 3723456. A whole day
// stays far below the 32-bit limit.
std::uint32_t millisecondsSinceLocalMidnight()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const auto seconds = static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    return seconds * 1000 + static_cast<std::uint32_t>(now.tv_nsec / 1000000);
}

// 0 means the values are filled, -1 that the buffer holds nothing to show. Corrupt leaves the
// switch and gets its own code, so callers can tell bad data from ignored data.
int parseResult(TraceParseResult result)
{
    switch (result) {
    case TraceParseResult::Parsed: return 0;
    case TraceParseResult::Ignored: return -1;
    case TraceParseResult::Corrupt: break;
    }
    return PcoReceiver::kCorruptData;
}

// Only the pointer is stored, not a copy, so text must outlive the use of values. The length field
// has 16 bits, which limits text to 65535 characters.
void replaceText(TraceValues& values, const std::string& text)
{
    values.text = text.data();
    values.textLength = static_cast<std::uint16_t>(text.size());
}

} // namespace

PcoViewerBase::PcoViewerBase(const char* settingsFile, int& status)
    : PcoReceiver(settingsFile, status), str2ind_(*this, Str2IndTable::instance())
{
    // After a failed base construction no directory is taken from the settings, and the flag stays
    // false so that the destructor writes none back.
    if (status != 0)
        return;
    str2ind_.setStr2IndPath(settings().str2indPath());
    str2indPathTaken_ = true;
}

PcoViewerBase::~PcoViewerBase()
{
    // The search is cancelled first because the data task may be inside it, and stopTasks could
    // not finish before it ends. The tasks must be stopped here, while str2ind_ still exists.
    str2ind_.cancelSearch();
    stopTasks();
    if (str2indPathTaken_)
        settings().keepStr2IndPath(str2ind_.str2indPath());
}

int PcoViewerBase::onServerState(const std::uint8_t* payload, const char* sender)
{
    PcoClient::onServerState(payload, sender);
    const char state = protocolState();
    return state == pco::kTextProtocol || state == pco::kBinaryProtocol ? 0 : -1;
}

int PcoViewerBase::parseWireFormat(const std::uint8_t* buffer, int length, TraceValues& values) const
{
    switch (protocolState()) {
    case pco::kBinaryProtocol:
        return parseResult(BinaryTraceMessage::parse(buffer, static_cast<std::size_t>(length), values));
    case pco::kTextProtocol: {
        PcoMessage message;
        // The length is checked before the cast to 16 bits: 65537 would otherwise become 1 and the
        // message would be read as a single byte.
        if (length > UINT16_MAX || parseMessage(&message, buffer, static_cast<std::uint16_t>(length)) != 0)
            return kCorruptData;
        if (message.opcode != pco::kTrace)
            return -1;
        return parseResult(
            TextTraceRecord::parse(message.payload, message.payloadLength, message.timeSeconds, values));
    }
    default: return -1;
    }
}

int PcoViewerBase::parseData(const std::uint8_t* buffer, int length, TraceValues& values)
{
    const int parsed = parseWireFormat(buffer, length, values);
    if (parsed != 0)
        return parsed;
    const bool textTrace = values.isTextTrace();
    if (values.receiver.empty())
        values.receiver = textTrace ? kTextTraceReceiver : kUnknownName;
    if (values.sender.empty())
        values.sender = kUnknownName;
    // applyStr2Ind looks at the first character, so an empty text must not reach it.
    if (textTrace && values.textLength > 0 && !applyStr2Ind(values))
        return -1;
    return 0;
}

bool PcoViewerBase::applyStr2Ind(TraceValues& values)
{
    const std::string_view text(values.text, values.textLength);
    // A leading '&' counts as an announcement only from the version sender; from other senders the
    // text passes unchanged.
    if (text.front() == '&' && values.sender == kVersionSender) {
        if (!str2ind_.onVersionAnnouncement(text))
            return false;
        replaceText(values, str2ind_.statusText());
        values.sender = Str2IndTraceHandler::kStatusSender;
    } else if (text.front() == '%') {
        str2ind_.onCompressedTrace(text);
        replaceText(values, str2ind_.statusText());
    }
    return true;
}

void PcoViewerBase::showStatus(const std::string& text)
{
    if (protocolState() != pco::kBinaryProtocol)
        return;
    // One byte more than the size takes in the terminating zero, so "OK" is sent as three bytes.
    const std::string data(text.c_str(), text.size() + 1);
    const std::vector<std::uint8_t> message = BinaryTraceMessage::build(
        0, data, millisecondsSinceLocalMidnight(), Str2IndTraceHandler::kStatusSender, kStatusReceiver);
    // The queue is opened for this one write and closed again. When it cannot be opened, the
    // status text is dropped without a report.
    const int queue = q_open(dataQueue_.c_str());
    if (queue <= 0)
        return;
    q_write(queue, message.data(), static_cast<int>(message.size()), kStatusWriteTimeoutMs, 0);
    q_close(queue);
}

void PcoViewerBase::reloadSettings()
{
    str2ind_.setStr2IndPath(settings().reloadStr2IndPath());
    str2ind_.cancelSearch();
}
