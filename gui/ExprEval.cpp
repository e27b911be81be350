#include "gui/ExprEval.h"

#include "gui/ColorNames.h"
#include "gui/TextItem.h"
#include "platform/qt/Beeper.h"
#include "thresholds/ExpressionEvaluator.h"
#include "thresholds/ThresholdMessageWindow.h"
#include "tracelog/DebugLogDialog.h" // completes the link's window pointer
#include "tracelog/DebugLogLink.h"
#include "tracelog/CLogWindowView.h" // complete the link's window pointers
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceError.h"
#include "tracelog/TraceNote.h"

#include <strings.h>

namespace {
constexpr int BELL_FREQUENCY_HZ = 1500;
constexpr int BELL_DURATION_MS = 250;
constexpr COLORREF ENTER_COLOUR = RGB(255, 0, 0);
constexpr COLORREF LEAVE_COLOUR = RGB(0, 0, 0);
} // namespace

std::unique_ptr<GuiObject> ExprEval::createSameClass() const
{
    return std::make_unique<ExprEval>();
}

bool ExprEval::setAttribute(const std::string& name, const std::string& value)
{
    if (!valid)
        return GuiObject::setAttribute(name, value);
    const std::string ownerId = owner != nullptr ? owner->itemId() : std::string();
    if (name == "expression") {
        if (ExpressionEvaluator::compileExpression(value, postfix) != ExpressionEvaluator::COMPILE_OK) {
            postfix.clear();
            reportMalformed("Malformed Threshhold expression[" + value + "] for item [" + ownerId +
                            "] - threshhold will be ignored");
        }
        return true;
    }
    if (name == "action") {
        if (!parseAction(value))
            reportMalformed("Malformed action[" + value + "] for item [" + ownerId +
                            "] - threshhold will be ignored");
        return true;
    }
    if (name == "add_to_history") {
        addToHistory = strcasecmp(value.c_str(), "true") == 0;
        return true;
    }
    return GuiObject::setAttribute(name, value);
}

bool ExprEval::parseAction(const std::string& action)
{
    const std::size_t equals = action.find('=');
    const std::string kind = action.substr(0, equals);
    const std::string argument = equals == std::string::npos ? std::string() : action.substr(equals + 1);
    if (kind == "bell") {
        actionType = ACTION_BELL;
        return true;
    }
    if (kind == "message") {
        actionType = ACTION_MESSAGE;
        message = argument;
        return true;
    }
    if (kind == "textcolor") {
        actionType = ACTION_TEXT_COLOR;
        savedTextColor = owner != nullptr ? owner->getTextColor() : BLACK;
        return ColorNames::parseColour(argument, actionTextColor);
    }
    if (kind == "bgcolor") {
        actionType = ACTION_BACKGROUND_COLOR;
        savedBackgroundColor = owner != nullptr ? owner->getBackgroundColor() : WHITE;
        return ColorNames::parseColour(argument, actionBackgroundColor);
    }
    return false;
}

void ExprEval::reportMalformed(const std::string& text)
{
    valid = false;
    theDebugLog.add(std::make_unique<TraceError>(-1, 0, text));
    theHistoryLog.add(std::make_unique<TraceError>(-1, 0, text));
}

void ExprEval::endElement(LoadStack&, const std::string&) {}

void ExprEval::copyFrom(const GuiObject& other)
{
    if (&other == this)
        return;
    GuiItem::copyFrom(other);
    const auto* threshold = dynamic_cast<const ExprEval*>(&other);
    if (threshold == nullptr)
        return;
    owner = threshold->owner;
    postfix = threshold->postfix;
    valid = threshold->valid;
    inRange = threshold->inRange;
    addToHistory = threshold->addToHistory;
    actionType = threshold->actionType;
    message = threshold->message;
    actionTextColor = threshold->actionTextColor;
    savedTextColor = threshold->savedTextColor;
    actionBackgroundColor = threshold->actionBackgroundColor;
    savedBackgroundColor = threshold->savedBackgroundColor;
}

std::unique_ptr<ExprEval> ExprEval::copyFor(TextItem& newOwner) const
{
    auto copy = std::make_unique<ExprEval>();
    copy->copyFrom(*this);
    copy->owner = &newOwner;
    return copy;
}

void ExprEval::check(const std::string& value)
{
    if (!valid)
        return;
    int result = 0;
    const bool inside =
        ExpressionEvaluator::evaluatePostfix(postfix, result, value) == ExpressionEvaluator::EVALUATE_OK &&
        result != 0;
    if (inside && !inRange) {
        inRange = true;
        enterRange();
        logTransition("in", value, ENTER_COLOUR);
    } else if (!inside && inRange) {
        inRange = false;
        leaveRange();
        logTransition("out of", value, LEAVE_COLOUR);
    }
}

void ExprEval::enterRange()
{
    switch (actionType) {
    case ACTION_MESSAGE:
        ThresholdMessageWindow::post(message);
        break;
    case ACTION_BELL:
        Beeper::beep(BELL_FREQUENCY_HZ, BELL_DURATION_MS);
        break;
    case ACTION_TEXT_COLOR:
        if (owner != nullptr) {
            savedTextColor = owner->getTextColor();
            owner->setTextColor(actionTextColor);
        }
        break;
    case ACTION_BACKGROUND_COLOR:
        if (owner != nullptr) {
            savedBackgroundColor = owner->getBackgroundColor();
            owner->setBackgroundColor(actionBackgroundColor);
        }
        break;
    default:
        break;
    }
}

void ExprEval::leaveRange()
{
    if (owner == nullptr)
        return;
    if (actionType == ACTION_TEXT_COLOR)
        owner->setTextColor(savedTextColor);
    else if (actionType == ACTION_BACKGROUND_COLOR)
        owner->setBackgroundColor(savedBackgroundColor);
}

void ExprEval::logTransition(const char* words, const std::string& value, COLORREF colour)
{
    if (!addToHistory || owner == nullptr)
        return;
    auto note = std::make_unique<TraceNote>(-1, "Item " + owner->fullName() + " " + words +
                                       " trigger range value=" + value);
    note->setOverrideColor(colour);
    theHistoryLog.add(std::move(note));
}
