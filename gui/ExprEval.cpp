/*
 * Loads one threshold from its attributes and then applies it to each value passed to check().
 * Loading compiles the expression to postfix and splits the action into a type and its argument; a
 * malformed part marks the whole threshold invalid, which turns check() off. check() compares the
 * new result with the remembered range state and acts only when the two differ. Colour actions go
 * through the owning text item and are also reported to the GUI definition's observer.
 */
#include "gui/ExprEval.h"

#include "gui/ColorNames.h"
#include "gui/GuiDefinition.h"
#include "gui/TextItem.h"
#include "platform/qt/Beeper.h"
#include "thresholds/ExpressionEvaluator.h"
#include "thresholds/ThresholdMessageWindow.h"
#include "tracelog/DebugLogLink.h"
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
    // Once one attribute was malformed, later ones go to the base class and no longer alter the
    // threshold.
    if (!settings_.valid)
        return GuiObject::setAttribute(name, value);
    const std::string ownerId = owner_ != nullptr ? owner_->itemId() : std::string();
    if (name == "expression") {
        if (ExpressionEvaluator::compileExpression(value, settings_.postfix) !=
            ExpressionEvaluator::COMPILE_OK) {
            settings_.postfix.clear();
            reportMalformed("Malformed Threshhold expression[" + value + "] for item [" + ownerId +
                            "] - threshhold will be ignored");
        }
        // A malformed expression still counts as handled, since the fault has already been
        // reported.
        return true;
    }
    if (name == "action") {
        if (!parseAction(value))
            reportMalformed("Malformed action[" + value + "] for item [" + ownerId +
                            "] - threshhold will be ignored");
        return true;
    }
    if (name == "add_to_history") {
        settings_.addToHistory = strcasecmp(value.c_str(), "true") == 0;
        return true;
    }
    return GuiObject::setAttribute(name, value);
}

// Splits at the first '=' only, so "message=a=b" shows "a=b". Without '=' the whole text is the
// kind and the argument is empty, which is enough for "bell". False means an unknown kind or an
// unreadable colour.
bool ExprEval::parseAction(const std::string& action)
{
    const std::size_t equals = action.find('=');
    const std::string kind = action.substr(0, equals);
    const std::string argument = equals == std::string::npos ? std::string() : action.substr(equals + 1);
    if (kind == "bell") {
        settings_.actionType = ACTION_BELL;
        return true;
    }
    if (kind == "message") {
        settings_.actionType = ACTION_MESSAGE;
        settings_.message = argument;
        return true;
    }
    if (kind == "textcolor") {
        settings_.actionType = ACTION_TEXT_COLOR;
        range_.savedTextColor = owner_ != nullptr ? owner_->getTextColor() : BLACK;
        return ColorNames::parseColour(argument, settings_.actionTextColor);
    }
    if (kind == "bgcolor") {
        settings_.actionType = ACTION_BACKGROUND_COLOR;
        range_.savedBackgroundColor = owner_ != nullptr ? owner_->getBackgroundColor() : WHITE;
        return ColorNames::parseColour(argument, settings_.actionBackgroundColor);
    }
    return false;
}

void ExprEval::reportMalformed(const std::string& text)
{
    settings_.valid = false;
    // Each log takes ownership of its entry, so the same text needs two objects.
    theDebugLog.add(std::make_unique<TraceError>(-1, 0, text));
    theHistoryLog.add(std::make_unique<TraceError>(-1, 0, text));
}

void ExprEval::endElement(LoadStack&, const std::string&) {}

void ExprEval::copyFrom(const GuiObject& other)
{
    const auto* threshold = copyBaseFields<GuiItem>(*this, other);
    if (threshold == nullptr)
        return;
    // The owner is copied too, so the copy watches the same item until it is given another one.
    owner_ = threshold->owner_;
    settings_ = threshold->settings_;
    range_ = threshold->range_;
}

std::unique_ptr<ExprEval> ExprEval::copyFor(TextItem& newOwner) const
{
    auto copy = std::make_unique<ExprEval>();
    copy->copyFrom(*this);
    // Must come after copyFrom(), which overwrites the owner with this threshold's own.
    copy->owner_ = &newOwner;
    return copy;
}

void ExprEval::check(const std::string& value)
{
    if (!settings_.valid)
        return;
    int result = 0;
    // An expression that cannot be evaluated counts as outside, so such a value also ends a range
    // that was entered.
    const bool inside = ExpressionEvaluator::evaluatePostfix(settings_.postfix, result, value) ==
                            ExpressionEvaluator::EVALUATE_OK &&
                        result != 0;
    // With an expression true above 10, the values 5, 12, 15, 8 run the action once at 12 and undo
    // it at 8; 15 changes nothing.
    if (inside && !range_.inRange) {
        range_.inRange = true;
        enterRange();
        logTransition("in", value, ENTER_COLOUR);
    } else if (!inside && range_.inRange) {
        range_.inRange = false;
        leaveRange();
        logTransition("out of", value, LEAVE_COLOUR);
    }
}

void ExprEval::enterRange()
{
    switch (settings_.actionType) {
    case ACTION_MESSAGE: ThresholdMessageWindow::post(settings_.message); break;
    case ACTION_BELL: Beeper::beep(BELL_FREQUENCY_HZ, BELL_DURATION_MS); break;
    case ACTION_TEXT_COLOR:
        if (owner_ != nullptr) {
            // Saved anew on every entry, so leaving restores the colour the item had just before,
            // not the one it had at loading.
            range_.savedTextColor = owner_->getTextColor();
            owner_->setTextColor(settings_.actionTextColor);
            reportColour(false, settings_.actionTextColor);
        }
        break;
    case ACTION_BACKGROUND_COLOR:
        if (owner_ != nullptr) {
            range_.savedBackgroundColor = owner_->getBackgroundColor();
            owner_->setBackgroundColor(settings_.actionBackgroundColor);
            reportColour(true, settings_.actionBackgroundColor);
        }
        break;
    // A threshold without an action still tracks its range and can log its transitions.
    default: break;
    }
}

// Messages and bells have nothing to undo; only the colour saved by enterRange() is put back.
void ExprEval::leaveRange()
{
    if (owner_ == nullptr)
        return;
    if (settings_.actionType == ACTION_TEXT_COLOR) {
        owner_->setTextColor(range_.savedTextColor);
        reportColour(false, range_.savedTextColor);
    } else if (settings_.actionType == ACTION_BACKGROUND_COLOR) {
        owner_->setBackgroundColor(range_.savedBackgroundColor);
        reportColour(true, range_.savedBackgroundColor);
    }
}

// Callers must have checked the owner, which is dereferenced here as soon as an observer exists.
void ExprEval::reportColour(bool background, COLORREF colour) const
{
    if (ItemObserver* observer = GuiDefinition::instance().observer())
        observer->colourChanged(owner_->itemId(), owner_->index(), background, colour,
                                ItemObserver::ColourSource::Threshold);
}

void ExprEval::logTransition(const char* words, const std::string& value, COLORREF colour)
{
    // The note names the owning item, so a threshold without an owner logs nothing.
    if (!settings_.addToHistory || owner_ == nullptr)
        return;
    auto note = std::make_unique<TraceNote>(-1, "Item " + owner_->fullName() + " " + words +
                                                    " trigger range value=" + value);
    note->setOverrideColor(colour);
    theHistoryLog.add(std::move(note));
}
