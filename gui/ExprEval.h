#pragma once

#include "gui/GuiItem.h"

#include <string>

class TextItem;

// One threshold of a text item: an integer expression over the item's value and one action.
// When the value enters the expression's range the action runs (bell, message, text or
// background colour); when it leaves, a colour action is undone. Transitions can be logged to
// the history. It has no control and is never laid out.
//
// Threads: attributes are applied on the loading thread; check() runs on the delivering thread,
// the only one that touches the range state (in range, saved colours) afterwards.
class ExprEval : public GuiItem {
  public:
    enum ActionType {
        ACTION_NONE = 0,
        ACTION_MESSAGE = 1,
        ACTION_BELL = 2,
        ACTION_TEXT_COLOR = 3,
        ACTION_BACKGROUND_COLOR = 4
    };

    std::unique_ptr<GuiObject> createSameClass() const override;
    // "expression", "action" and "add_to_history", each only while the threshold is valid.
    bool setAttribute(const std::string& name, const std::string& value) override;
    // A threshold's end tag leaves its text item on top of the stack.
    void endElement(LoadStack& stack, const std::string& name) override;
    void copyFrom(const GuiObject& other) override;

    // A copy of every setting, watching `newOwner` instead.
    std::unique_ptr<ExprEval> copyFor(TextItem& newOwner) const;
    void setOwner(TextItem* item) { owner_ = item; }
    TextItem* owner() const { return owner_; }

    // Evaluates the expression with the value and acts on a transition only.
    void check(const std::string& value);

    // What loading configured.
    const std::string& postfix() const { return settings_.postfix; }
    bool valid() const { return settings_.valid; }
    bool addToHistory() const { return settings_.addToHistory; }
    int actionType() const { return settings_.actionType; }
    const std::string& message() const { return settings_.message; }
    COLORREF actionBackgroundColor() const { return settings_.actionBackgroundColor; }
    // Delivering thread (or once it is done): the last evaluation was in range.
    bool inRange() const { return range_.inRange; }

  private:
    struct Settings {
        std::string postfix;
        bool valid = true;
        bool addToHistory = false;
        int actionType = ACTION_NONE;
        std::string message;
        COLORREF actionTextColor = BLACK;
        COLORREF actionBackgroundColor = WHITE;
    };
    // Changed by check() on the delivering thread only; the saved colours are the owner's
    // colours from just before this threshold changed them.
    struct RangeState {
        bool inRange = false;
        COLORREF savedTextColor = BLACK;
        COLORREF savedBackgroundColor = WHITE;
    };

    bool parseAction(const std::string& action);
    void reportMalformed(const std::string& text);
    void enterRange();
    void leaveRange();
    // Tells the GUI definition's observer of a colour this threshold gave its item.
    void reportColour(bool background, COLORREF colour) const;
    void logTransition(const char* words, const std::string& value, COLORREF colour);

    TextItem* owner_ = nullptr;
    Settings settings_;
    RangeState range_;
};
