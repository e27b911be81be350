/*
 * Keeps the received text traces that begin with the filter prefix in a ring until the reader
 * takes them. The start-up is a chain of messages: the constructor connects, the server's state
 * reply starts the view, and the acknowledgement of that start posts the version request and sets
 * viewing_, for which waitUntilViewing waits. Only the constructor's part runs on the creating
 * thread; the control task carries out the rest.
 */
#include "testif/PcoViewer.h"

#include "channel/KVTChannel.h"
#include "platform/NamedEvent.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFilterCount = 4;

struct FilterRow {
    std::uint8_t enabled;
    const char* element;
    const char* pattern;
};

// The primitives a decoder context of the viewer selects.
constexpr FilterRow kFilterRows[kFilterCount] = {
    {1, "sdu", "PH_*"},
    {1, "sdu", "MPH_*"},
    {1, "sdu", "DL_*"},
    {0, "sdu", "*"},
};

std::array<PdiFilterRecord, kFilterCount> filterTable()
{
    std::array<PdiFilterRecord, kFilterCount> table{};
    for (int i = 0; i < kFilterCount; ++i) {
        table[i].enabled = kFilterRows[i].enabled;
        // The zeroed table supplies the terminating NUL only while a text is shorter than its
        // field, so keep new rows in kFilterRows that short.
        std::strncpy(table[i].element, kFilterRows[i].element, sizeof table[i].element);
        std::strncpy(table[i].pattern, kFilterRows[i].pattern, sizeof table[i].pattern);
    }
    return table;
}

// Low byte first: the bytes 0x34 0x12 give 0x1234. The caller must have checked that two bytes are
// there.
std::uint16_t opcodeIn(const std::uint8_t* payload)
{
    return static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
}

} // namespace

PcoViewer::PcoViewer(KVTChannel& channel, const std::string& settingsFile, int& status,
                     std::shared_ptr<NamedEvent> viewEvent, const std::string&, const std::string&,
                     const std::string&, const std::string&)
    : PcoViewerBase(settingsFile.c_str(), status), channel_(channel), viewEvent_(std::move(viewEvent))
{
    // All members exist by now, so the tasks may call the overrides; a reply to connect() can be
    // handled before this constructor returns.
    openDispatch();
    if (status != 0)
        return;
    kdx_init();
    kex_init();
    if (connect() != 0) {
        status = kConnectFailed;
        return;
    }
    const auto filters = filterTable();
    decoderContext_ = pdi_createContext(filters.data(), kFilterCount);
}

PcoViewer::~PcoViewer()
{
    viewStop();
    disconnect();
    stopRunning();
    // The tasks end before any layer of this object goes: they call into all of them.
    cancelTableSearch();
    stopTasks();
    if (decoderContext_ != nullptr) {
        pdi_destroyContext(decoderContext_);
        decoderContext_ = nullptr;
    }
}

void PcoViewer::setFilterPrefix(const std::string& prefix)
{
    std::lock_guard lock(ringLock_);
    filterPrefix_ = prefix;
}

bool PcoViewer::takeTrace(char* buffer)
{
    std::lock_guard lock(ringLock_);
    if (ringCount_ == 0)
        return false;
    Slot& slot = ring_[ringRead_];
    // The copy is the text and its NUL, at most kSlotSize bytes: "EM_1" takes 5.
    std::memcpy(buffer, slot.data(), strnlen(slot.data(), kSlotSize - 1) + 1);
    slot[0] = '\0';
    --ringCount_;
    ringRead_ = (ringRead_ + 1) % kRingSlots;
    return true;
}

int PcoViewer::onServerState(const std::uint8_t* payload, const char* sender)
{
    if (PcoViewerBase::onServerState(payload, sender) == 0) {
        viewStart("");
        return 0;
    }
    disconnect();
    return -1;
}

int PcoViewer::onControlMessage(const std::uint8_t* payload, std::uint16_t length, std::uint16_t opcode,
                                const char* sender)
{
    int result = 0;
    if (PcoViewerBase::onControlMessage(payload, length, opcode, sender) == -1) {
        switch (opcode) {
        case pco::kAck: result = onAcknowledgement(payload, length); break;
        case pco::kError: result = onError(payload, length); break;
        default: result = -1; break;
        }
    }
    // Runs after every message, because the lower layers can end reception too, for example on
    // pco::kExit.
    noteHandshakeProgress();
    return result;
}

bool PcoViewer::waitUntilViewing(std::chrono::milliseconds limit)
{
    std::unique_lock lock(viewLock_);
    viewChanged_.wait_for(lock, limit, [this] { return viewing_.load() || !isRunning(); });
    // A view that has started counts even if reception has ended since; viewing_ is not cleared
    // again.
    return viewing_.load();
}

void PcoViewer::noteHandshakeProgress()
{
    if (!viewing_.load() && isRunning())
        return;
    // Taking the lock orders this notification after a waiter's check of the flags.
    {
        std::lock_guard lock(viewLock_);
    }
    viewChanged_.notify_all();
}

PcoViewer::RingStatistics PcoViewer::ringStatistics()
{
    std::lock_guard lock(ringLock_);
    return statistics_;
}

int PcoViewer::onAcknowledgement(const std::uint8_t* payload, std::uint16_t length)
{
    if (length < 2)
        return 0;
    switch (opcodeIn(payload)) {
    case pco::kDisconnect:
    case pco::kViewStop: stopRunning(); break;
    case pco::kViewStart:
        // Posted before viewing_ is set, so that a thread released by waitUntilViewing sends its
        // commands after this request.
        postPrimitive(kVersionRequestEntity, kVersionRequestText);
        viewing_.store(true);
        break;
    default: break;
    }
    return 0;
}

int PcoViewer::onError(const std::uint8_t* payload, std::uint16_t length)
{
    if (length < 2)
        return 0;
    const std::uint16_t failed = opcodeIn(payload);
    if (failed == pco::kConnect || failed == pco::kLogFile)
        stopRunning();
    return 0;
}

void PcoViewer::onTrace(const TraceValues& values)
{
    if (!values.isTextTrace())
        return;
    const std::string_view text = values.visibleText();
    if (text.starts_with(kNoTableText)) {
        const std::string message = std::string(text) + kAbsolutePathHint;
        channel_.showMessage(message.c_str());
    }
    // The missing-table text is offered to the ring as well; with the prefix "EM_" store counts it
    // as filtered.
    store(text);
}

void PcoViewer::store(std::string_view text)
{
    std::lock_guard lock(ringLock_);
    // Only the first cause that applies is counted. An empty prefix lets nothing in. The longest
    // text that fits has 1999 characters, its NUL taking the last byte of the slot; 2000 is too
    // long.
    if (filterPrefix_.empty() || !text.starts_with(filterPrefix_)) {
        ++statistics_.filtered;
        return;
    }
    if (ringCount_ >= static_cast<unsigned>(kRingSlots)) {
        ++statistics_.ringFull;
        return;
    }
    if (text.size() >= static_cast<std::size_t>(kSlotSize)) {
        ++statistics_.tooLong;
        return;
    }
    Slot& slot = ring_[ringWrite_];
    std::memcpy(slot.data(), text.data(), text.size());
    slot[text.size()] = '\0';
    // Slot 199 is followed by slot 0. In a full ring the read and write positions are equal, as in
    // an empty one, so ringCount_ tells the two apart.
    ringWrite_ = (ringWrite_ + 1) % kRingSlots;
    ++ringCount_;
    statistics_.highestCount = std::max(statistics_.highestCount, ringCount_);
}
