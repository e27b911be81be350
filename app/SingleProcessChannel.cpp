/*
 * Turns typed values into text and passes them, under one lock, to the GUI definition. The value
 * setters all go through deliver(), which keeps the locking and the handling of a null item id in
 * one place. Messages and log lines are formatted first and then go to the message presenter or a
 * log, without that lock.
 */
#include "app/SingleProcessChannel.h"

#include "gui/GuiDefinition.h"
#include "platform/MessagePresenter.h"
#include "platform/TextFormat.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceNote.h"

#include <cstdarg>

namespace {
// The longest "%3.3f" text is a sign, 309 digits, the point and 3 decimals, 314 characters in all,
// so 400 leaves room to spare.
constexpr std::size_t kDoubleTextSize = 400;
} // namespace

void SingleProcessChannel::deliver(const char* itemId, const std::string& text, int index)
{
    // The mutex is not recursive: code reached from updateItem() must not call a setter of this
    // channel on the same thread, or it would wait for itself.
    const std::lock_guard turn(deliveryLock_);
    GuiDefinition::instance().updateItem(itemId != nullptr ? itemId : "", text, index);
}

void SingleProcessChannel::endUpdate()
{
    const std::lock_guard turn(deliveryLock_);
    GuiDefinition::instance().endUpdate();
}

void SingleProcessChannel::setDouble(const char* itemId, double value, int index)
{
    // "%3.3f" of the largest double has 309 digits before the point: room for all of them.
    deliver(itemId, TextFormat::format(kDoubleTextSize, "%3.3f", value), index);
}

void SingleProcessChannel::setInt64(const char* itemId, std::int64_t value, int index)
{
    deliver(itemId, std::to_string(value), index);
}

void SingleProcessChannel::setInt(const char* itemId, int value, int index)
{
    deliver(itemId, std::to_string(value), index);
}

void SingleProcessChannel::setBool(const char* itemId, bool value, int index)
{
    deliver(itemId, value ? "true" : "false", index);
}

// A null value is delivered as the text "NULL", so receivers cannot tell it from a real value with
// that text.
void SingleProcessChannel::setText(const char* itemId, const char* value, int index)
{
    deliver(itemId, value != nullptr ? value : "NULL", index);
}

int SingleProcessChannel::showMessage(const char* text)
{
    return MessagePresenter::show(text != nullptr ? text : "", MB_OKCANCEL);
}

int SingleProcessChannel::messageBox(const char* format, int /*reserved*/, unsigned type, ...)
{
    std::va_list arguments;
    // The format's values start after the last named parameter, which is type, as in
    // messageBox("%s", 0, MB_OK, text). A parameter added behind type would have to be named here
    // instead.
    va_start(arguments, type);
    const std::string text = TextFormat::vformat(kMessageBufferSize, format, arguments);
    va_end(arguments);
    return MessagePresenter::show(text, type);
}

void SingleProcessChannel::debugLog(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = TextFormat::vformat(kLogBufferSize, format, arguments);
    va_end(arguments);
    // The note owns its finished text, so the caller's arguments need not outlive the call.
    theDebugLog.add(std::make_unique<TraceNote>(-1, std::move(text)));
}

void SingleProcessChannel::traceLog(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = TextFormat::vformat(kLogBufferSize, format, arguments);
    va_end(arguments);
    theHistoryLog.add(std::make_unique<TraceNote>(-1, std::move(text)));
}

void SingleProcessChannel::setTextColor(const std::string& itemId, int index, const std::string& colourSpec)
{
    // Colours share the lock of the values, so a colour change cannot run in the middle of a
    // delivery.
    const std::lock_guard turn(deliveryLock_);
    GuiDefinition::instance().setItemTextColor(itemId, index, colourSpec);
}

void SingleProcessChannel::setBackgroundColor(const std::string& itemId, int index,
                                              const std::string& colourSpec)
{
    const std::lock_guard turn(deliveryLock_);
    GuiDefinition::instance().setItemBackgroundColor(itemId, index, colourSpec);
}
