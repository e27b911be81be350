#pragma once

#include "gui/ColorNames.h"
#include "platform/ColorRef.h"

#include <QPalette>

#include <optional>
#include <utility>
#include <vector>

// The colour side that the colour controls share: a text and a background colour of their own,
// written into the palette roles that the widget paints them with. A change repaints at once;
// colours set before the widget is shown are used when it is first painted.
//
// Threads: GUI thread only, like every widget.
template <typename Widget> class ColorControl : public Widget {
  public:
    void setTextColor(COLORREF colour)
    {
        textColor_ = colour;
        applyColours();
    }
    void setBackgroundColor(COLORREF colour)
    {
        backgroundColor_ = colour;
        applyColours();
    }
    COLORREF textColor() const { return textColor_; }
    COLORREF backgroundColor() const { return backgroundColor_; }

  protected:
    // The roles that carry the text colour and those that carry the background colour.
    struct PaletteRoles {
        std::vector<QPalette::ColorRole> text;
        std::vector<QPalette::ColorRole> background;
    };

    // Black text; the background is `background`, or without one the button-face colour of
    // the widget's palette when it is made.
    template <typename... WidgetArguments>
    ColorControl(PaletteRoles roles, std::optional<COLORREF> background, WidgetArguments&&... widgetArguments)
        : Widget(std::forward<WidgetArguments>(widgetArguments)...), roles_(std::move(roles)),
          textColor_(RGB(0, 0, 0)), backgroundColor_(background.value_or(
                                        ColorNames::fromQColor(this->palette().color(QPalette::Button))))
    {
        applyColours();
    }

  private:
    void applyColours()
    {
        QPalette colours = this->palette();
        for (QPalette::ColorRole role : roles_.text)
            colours.setColor(role, ColorNames::toQColor(textColor_));
        for (QPalette::ColorRole role : roles_.background)
            colours.setColor(role, ColorNames::toQColor(backgroundColor_));
        this->setPalette(colours);
        this->update();
    }

    PaletteRoles roles_;
    COLORREF textColor_;
    COLORREF backgroundColor_;
};
