#pragma once

#include "gui/GuiItem.h"

#include <mutex>

// The colour operations of the items that own a control (text item, check item, label, label
// frame): the item keeps its text and background colour and hands the control write to the GUI
// thread, so that a colour can be read back at once from any thread without asking the widget.
//
// Threads: the colour operations may be called from the loading thread and from one
// delivering thread; the kept colours are guarded by keptStateMutex(). applyKeptColours runs on
// the GUI thread (from syncControl).
template <typename Base> class KeptColors : public Base {
  public:
    void setTextColor(COLORREF colour) override { keep(textColor_, colour); }
    void setBackgroundColor(COLORREF colour) override { keep(backgroundColor_, colour); }
    COLORREF getTextColor() const override { return kept(textColor_); }
    COLORREF getBackgroundColor() const override { return kept(backgroundColor_); }

  protected:
    explicit KeptColors(COLORREF background = GuiItem::WHITE) : backgroundColor_(background) {}

    // The control's text and background as the item keeps them; repaints only on change.
    template <typename Control> void applyKeptColours(Control& control) const
    {
        const COLORREF text = kept(textColor_);
        const COLORREF background = kept(backgroundColor_);
        if (control.textColor() != text)
            control.setTextColor(text);
        if (control.backgroundColor() != background)
            control.setBackgroundColor(background);
    }

  private:
    void keep(COLORREF& kept, COLORREF colour)
    {
        {
            std::lock_guard lock(this->keptStateMutex());
            kept = colour;
        }
        if (this->controlCreated())
            this->requestControlSync();
    }
    COLORREF kept(const COLORREF& colour) const
    {
        std::lock_guard lock(this->keptStateMutex());
        return colour;
    }

    COLORREF textColor_ = GuiItem::BLACK;
    COLORREF backgroundColor_;
};
