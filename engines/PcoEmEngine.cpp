/*
 * Runs one request-and-show cycle per poll: it drains the waiting traces into a map of received
 * fields, looks up each wanted item in that map and sends texts or blanks to the channel. Keys
 * have the form prefix.name, or the prefix alone for a trace with a single value, and must equal
 * the item's identifier. The received map is emptied at the end of a full cycle, while wanted
 * entries carry their repeat counts on to the next poll. start must come before poll, and the
 * channel must outlive a started engine.
 */
#include "engines/PcoEmEngine.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kBlank = " ";
const char* const kDecodingFailed = "Decoding failed for: ";

// A letter ends a value because it begins the next field's name.
bool endsValue(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\r' || c == '\n';
}

} // namespace

PcoEmEngine::~PcoEmEngine()
{
    // The handler holds a reference to this engine, so it has to go before the engine does.
    if (handlerRegistered_)
        channel_->setItemListHandler({});
}

std::optional<FatalOutcome> PcoEmEngine::start(KVTChannel& channel, int intervalMs, SourceFactory openSource)
{
    channel_ = &channel;
    interval_ = std::chrono::milliseconds(std::max(intervalMs, 0));
    // The test interface is one object per engine: opening it twice would give two owners.
    if (!source_ && openSource)
        source_ = openSource();
    channel.setItemListHandler([this](const ItemList* itemIds) { pcoItemListHandler(*this, itemIds); });
    handlerRegistered_ = true;
    return source_ ? source_->fatalOutcome() : std::nullopt;
}

std::optional<FatalOutcome> PcoEmEngine::poll()
{
    // Not started (or the source could not be opened): there is nobody to ask.
    if (!running_.load() || channel_ == nullptr || !source_)
        return std::nullopt;
    source_->sendInitialConfiguration();
    if (auto fatal = source_->fatalOutcome())
        return fatal;
    if (!running_.load())
        return std::nullopt;
    source_->requestEm(kEmMode, kAllClasses);
    if (auto fatal = source_->fatalOutcome())
        return fatal;
    if (!running_.load())
        return std::nullopt;
    bool anyReceived = false;
    std::optional<FatalOutcome> fatal;
    if (!drainTraces(anyReceived, fatal))
        return fatal;
    // With no trace at all the items keep their texts; once one has arrived, wanted fields without
    // data are blanked.
    if (anyReceived)
        deliver();
    channel_->endUpdate();
    receivedFields_.clear();
    sleepInterval();
    return source_->fatalOutcome();
}

bool PcoEmEngine::drainTraces(bool& anyReceived, std::optional<FatalOutcome>& fatal)
{
    char buffer[EmTraceSource::kTraceBufferSize];
    for (;;) {
        // An error answer of the test interface may come at any time, not only to a command.
        fatal = source_->fatalOutcome();
        if (fatal)
            return false;
        buffer[0] = '\0';
        const bool received = source_->pollTrace(buffer) != 0;
        if (received) {
            anyReceived = true;
            // The source need not terminate a text that fills the whole buffer.
            const std::string text(buffer, strnlen(buffer, sizeof buffer));
            if (!text.empty() && parseTrace(text) == -1)
                channel_->traceLog("%s", (kDecodingFailed + text).c_str());
        }
        if (!running_.load())
            return false;
        if (!received)
            return true;
    }
}

void PcoEmEngine::deliver()
{
    for (auto& [itemId, wanted] : wantedItems_) {
        const auto found = receivedFields_.find(itemId);
        if (found != receivedFields_.end())
            deliverFound(itemId, wanted, found->second);
        else
            deliverMissing(itemId, wanted);
    }
}

void PcoEmEngine::deliverFound(const std::string& itemId, TraceField& wanted, const TraceField& received)
{
    const char* id = itemId.c_str();
    channel_->setText(id, received.value.c_str(), -1);
    // A field that came once is a scalar: the vector elements of earlier polls stay as they are.
    if (received.repeats.empty())
        return;
    // Index -1 above is the item's scalar; a repeated field also fills a vector, with its first
    // value at 0.
    channel_->setText(id, received.value.c_str(), 0);
    const int repeatCount = static_cast<int>(received.repeats.size());
    for (int index = 1; index <= repeatCount; ++index)
        channel_->setText(id, received.repeats[static_cast<std::size_t>(index - 1)].value.c_str(), index);
    // After four repeats last time and two now, elements 0 to 2 are written and 3 and 4 blanked.
    for (int index = repeatCount + 1; index <= wanted.lastRepeatCount; ++index)
        blank(itemId, index);
    wanted.lastRepeatCount = repeatCount;
}

void PcoEmEngine::deliverMissing(const std::string& itemId, TraceField& wanted)
{
    blank(itemId, -1);
    if (wanted.lastRepeatCount <= 0)
        return;
    blank(itemId, -1);
    for (int index = 0; index <= wanted.lastRepeatCount; ++index)
        blank(itemId, index);
    // With the count at 0, the next poll without this field blanks the scalar alone.
    wanted.lastRepeatCount = 0;
}

void PcoEmEngine::blank(const std::string& itemId, int index)
{
    channel_->setText(itemId.c_str(), kBlank, index);
}

void PcoEmEngine::sleepInterval()
{
    if (interval_.count() == 0)
        return;
    std::unique_lock lock(sleepLock_);
    // The condition is tested before waiting, so a stop made earlier ends the sleep at once, and a
    // spurious wake-up does not.
    stopped_.wait_for(lock, interval_, [this] { return !running_.load(); });
}

void PcoEmEngine::stop()
{
    {
        std::lock_guard lock(sleepLock_);
        running_.store(false);
    }
    stopped_.notify_all();
}

int PcoEmEngine::parseTrace(const std::string& text)
{
    const std::size_t firstColon = text.find(':');
    if (text.empty() || firstColon == std::string::npos)
        return -1;
    const std::string prefix = text.substr(0, firstColon);
    const std::size_t size = text.size();
    std::size_t rest = firstColon + 1;
    int fields = 0;
    // In "P: A:12 B:34" the prefix is P; the value after A runs to the letter B, loses its
    // trailing space and becomes 12, and the search goes on at B. The fields are stored as P.A and
    // P.B and the result is 2.
    for (std::size_t colon = text.find(':', rest); colon != std::string::npos; colon = text.find(':', rest)) {
        std::size_t nameStart = rest;
        if (nameStart < colon && text[nameStart] == ' ')
            ++nameStart;
        std::string name = text.substr(nameStart, colon - nameStart);
        const std::size_t valueStart = colon + 1;
        std::size_t valueEnd = valueStart;
        while (valueEnd < size && !endsValue(text[valueEnd]))
            ++valueEnd;
        if (valueEnd > valueStart && text[valueEnd - 1] == ' ')
            --valueEnd;
        // The next name starts one character after the value; a value at the very end of the
        // text leaves nothing to skip.
        rest = std::min(valueEnd + 1, size);
        storeField({prefix, std::move(name), text.substr(valueStart, valueEnd - valueStart), {}, 0});
        ++fields;
    }
    // Without a second colon all text after the first is the value, and a later trace of this kind
    // with the same prefix replaces it instead of adding a repeat.
    if (fields == 0)
        receivedFields_[prefix] = TraceField{prefix, prefix, text.substr(firstColon + 1), {}, 0};
    return fields;
}

void PcoEmEngine::storeField(TraceField field)
{
    const std::string key = field.prefix + "." + field.name;
    // The first value keeps the map entry and later ones queue in its repeats in order of arrival,
    // even when they come from different traces of the poll.
    const auto existing = receivedFields_.find(key);
    if (existing != receivedFields_.end())
        existing->second.repeats.push_back(std::move(field));
    else
        receivedFields_.emplace(key, std::move(field));
}

void PcoEmEngine::setWantedItems(const ItemList& itemIds)
{
    // The repeat counts of earlier polls are dropped with the old entries.
    wantedItems_.clear();
    for (const std::string& itemId : itemIds) {
        const std::size_t dot = itemId.find('.');
        TraceField wanted;
        wanted.prefix = itemId.substr(0, dot);
        wanted.name = dot == std::string::npos ? itemId : itemId.substr(dot + 1);
        wantedItems_[itemId] = std::move(wanted);
    }
}

void pcoItemListHandler(PcoEmEngine& engine, const ItemList* itemIds)
{
    // A null list leaves the present items in place.
    if (itemIds != nullptr)
        engine.setWantedItems(*itemIds);
}
