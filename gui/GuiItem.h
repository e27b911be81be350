#pragma once

#include "gui/CellRect.h"
#include "gui/ControlSync.h"
#include "gui/GridLayout.h"
#include "gui/GuiObject.h"
#include "platform/ColorRef.h"

#include <QSize>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class QFont;
class QMenu;
class QWidget;

// Anything placed on a page grid: position, span, tooltip, alignment, font, visibility and
// colours, and the control it creates in the page view.
//
// Threads: loading, create, layout, sizes and syncControl run on the GUI thread. The colour
// operations (KeptColors) and (in Item) setValue may be called from one delivering thread as
// well: they change the state the item keeps (guarded by keptStateMutex()) and hand the control
// write to the GUI thread through ControlSync, never touching the widget themselves.
class GuiItem : public GuiObject {
  public:
    static constexpr int ALIGN_LEFT = 0;
    static constexpr int ALIGN_RIGHT = 1;
    static constexpr int ALIGN_CENTER = 2;
    static constexpr COLORREF BLACK = RGB(0, 0, 0);
    static constexpr COLORREF WHITE = RGB(255, 255, 255);

    GuiItem();
    ~GuiItem() override;

    // The program-wide control-identifier counter: 1000 for the first item, then one more for
    // every item made (templates, copies and thresholds included).
    static std::uint16_t nextControlId();
    // A C atoi reading: leading blanks, an optional sign and digits; 0 when there are none.
    // Values beyond the int range are clamped instead of overflowing.
    static int readNumber(const std::string& text);
    // The background colour of buttons and static texts: the palette's button colour when an
    // application exists, otherwise the usual light grey.
    static COLORREF buttonFaceColour();

    void layout(CKVTView& view, CellRect& rect, bool place) override;
    void endElement(LoadStack& stack, const std::string& name) override;
    void copyFrom(const GuiObject& other) override;
    bool setAttribute(const std::string& name, const std::string& value) override;

    virtual QMenu* getPopupMenu();
    // Creates the control in the view (GUI thread); false when it cannot be made.
    virtual bool create(CKVTView& view);
    // The border a frame keeps around its children (left, top, right, bottom).
    virtual CellRect getMargins();
    virtual QSize getPreferredSize();
    virtual QWidget* getWnd() const;
    virtual void setTextColor(COLORREF colour);
    virtual void setBackgroundColor(COLORREF colour);
    virtual COLORREF getBackgroundColor() const;
    virtual COLORREF getTextColor() const;
    // The control's accessible name; empty keeps the toolkit's own (its caption).
    virtual std::string accessibleName() const;
    // GUI thread: writes the state the item keeps (colours, value) into its control.
    virtual void syncControl();

    GridLayout::Placement placement() const { return {row, column, rowSpan, columnSpan}; }
    bool controlCreated() const { return controlCreated_.load(std::memory_order_acquire); }

    std::uint16_t controlId;
    int row = -1;
    int column = -1;
    int rowSpan = 1;
    int columnSpan = 1;
    std::string toolTip;
    int textAlignment = ALIGN_LEFT;
    std::string fontName;
    int fontSize = -1;
    const QFont* font = nullptr; // shared through FontCache, never owned
    bool visible = true;

  protected:
    // The part of create that every control shares, run after the control was made.
    bool createCommon(CKVTView& view);
    void requestControlSync() { controlSync_.request(); }
    // Guards the state that an item keeps for its control (colours, value).
    std::mutex& keptStateMutex() const { return keptStateMutex_; }
    // The text alignment as a control draws it: horizontally as configured, centred vertically.
    Qt::Alignment qtTextAlignment() const;
    // The font a size is measured with: the control's own once it exists, until then the
    // item's font or the application's.
    QFont measuringFont() const;

  private:
    void applyFontRule();

    mutable std::mutex keptStateMutex_;
    std::atomic<bool> controlCreated_{false};
    ControlSync controlSync_;
};
