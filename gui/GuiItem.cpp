/*
 * Implements what items on a page grid have in common: reading attributes, attaching to a
 * container, copying, and setting up the control. Attributes are looked up in a table of names and
 * functions that write the item's fields. After a derived class has made its widget, createCommon
 * registers it, applies those fields and lets syncControl write the kept state. The base versions
 * of the colour, size and widget methods are neutral defaults, so an item without a control still
 * works in layout and copying.
 */
#include "gui/GuiItem.h"

#include "gui/CKVTView.h"
#include "gui/ColorNames.h"
#include "gui/FontCache.h"
#include "gui/LoadStack.h"
#include "platform/LeadingInteger.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>

namespace {

// Atomic, so that two callers never draw the same counter value. nextControlId narrows it to 16
// bits, so 65535 is followed by 0.
std::atomic<unsigned> controlIdCounter{1000};

struct ItemAttribute {
    const char* name;
    void (*apply)(GuiItem& item, const std::string& value);
};

// Matching is exact: "left", "Center" and an empty text all end up as left.
int alignmentOf(const std::string& value)
{
    if (value == "center")
        return GuiItem::ALIGN_CENTER;
    if (value == "right")
        return GuiItem::ALIGN_RIGHT;
    return GuiItem::ALIGN_LEFT;
}

// Names are matched exactly; a bad colour is ignored without a message.
const std::array<ItemAttribute, 11> itemAttributes{{
    {"row", [](GuiItem& item, const std::string& value) { item.row = GuiItem::readNumber(value); }},
    {"column", [](GuiItem& item, const std::string& value) { item.column = GuiItem::readNumber(value); }},
    {"row_span", [](GuiItem& item, const std::string& value) { item.rowSpan = GuiItem::readNumber(value); }},
    {"column_span",
     [](GuiItem& item, const std::string& value) { item.columnSpan = GuiItem::readNumber(value); }},
    {"tool_tip", [](GuiItem& item, const std::string& value) { item.toolTip = value; }},
    {"text_alignment",
     [](GuiItem& item, const std::string& value) { item.textAlignment = alignmentOf(value); }},
    {"text_color",
     [](GuiItem& item, const std::string& value) {
         COLORREF colour = 0;
         // The setter runs only after a successful parse, so a bad value leaves the earlier colour
         // in place.
         if (ColorNames::parseColour(value, colour))
             item.setTextColor(colour);
     }},
    {"background_color",
     [](GuiItem& item, const std::string& value) {
         COLORREF colour = 0;
         if (ColorNames::parseColour(value, colour))
             item.setBackgroundColor(colour);
     }},
    {"font_name", [](GuiItem& item, const std::string& value) { item.fontName = value; }},
    {"font_size",
     [](GuiItem& item, const std::string& value) { item.fontSize = GuiItem::readNumber(value); }},
    {"visible",
     [](GuiItem& item, const std::string& value) { item.visible = strcasecmp(value.c_str(), "true") == 0; }},
}};

} // namespace

GuiItem::GuiItem() : controlId(nextControlId()), controlSync_(this) {}

GuiItem::~GuiItem() = default;

std::uint16_t GuiItem::nextControlId()
{
    return static_cast<std::uint16_t>(controlIdCounter.fetch_add(1));
}

int GuiItem::readNumber(const std::string& text)
{
    return leadingInteger(text);
}

COLORREF GuiItem::buttonFaceColour()
{
    if (QGuiApplication::instance() == nullptr)
        return RGB(240, 240, 240);
    return ColorNames::fromQColor(QGuiApplication::palette().color(QPalette::Button));
}

void GuiItem::layout(CKVTView&, CellRect& rect, bool place)
{
    // With place false this is a measuring pass and the widget is not moved. An item without a
    // widget ignores both passes.
    if (QWidget* control = getWnd(); control != nullptr && place)
        control->setGeometry(rect.toQRect());
}

void GuiItem::endElement(LoadStack& stack, const std::string&)
{
    // The container is popped to be reached and pushed back afterwards, so that the next sibling
    // tag is offered to it.
    GuiObject* container = stack.pop();
    if (container != nullptr) {
        container->addChild(this);
        setParent(container);
        stack.push(container);
    }
}

void GuiItem::copyFrom(const GuiObject& other)
{
    const auto* item = copyBaseFields<GuiObject>(*this, other);
    if (item == nullptr)
        return;
    // The copy takes over the source's identifier, replacing the one its own constructor drew.
    controlId = item->controlId;
    row = item->row;
    column = item->column;
    rowSpan = item->rowSpan;
    columnSpan = item->columnSpan;
    toolTip = item->toolTip;
    textAlignment = item->textAlignment;
    fontName = item->fontName;
    fontSize = item->fontSize;
    // Copies only the pointer, as FontCache owns the font. A copied font also blocks
    // applyFontRule: a later font_size changes the number but not the font.
    font = item->font;
    visible = item->visible;
    // Goes through the virtual accessors, so a class that keeps its own colours stores them; the
    // base setters discard them.
    setTextColor(item->getTextColor());
    setBackgroundColor(item->getBackgroundColor());
}

bool GuiItem::setAttribute(const std::string& name, const std::string& value)
{
    for (const auto& attribute : itemAttributes) {
        if (name == attribute.name) {
            attribute.apply(*this, value);
            // The two attributes may come in either order. The first finds the other still unset
            // (empty name or size -1) and makes no font; the second completes the pair. If the
            // cache returns null, the next font attribute tries again.
            if (name == "font_name" || name == "font_size")
                applyFontRule();
            return true;
        }
    }
    // False tells the caller that the name is not one of the common attributes.
    return false;
}

void GuiItem::applyFontRule()
{
    // A font once assigned stays, whatever font attributes follow.
    if (!fontName.empty() && fontSize > 0 && font == nullptr)
        font = FontCache::get(fontName, fontSize);
}

QMenu* GuiItem::getPopupMenu()
{
    return nullptr;
}

bool GuiItem::create(CKVTView& view)
{
    return createCommon(view);
}

// Needs the widget to exist already: with the base getWnd, which returns null, nothing is
// registered and the result is false.
bool GuiItem::createCommon(CKVTView& view)
{
    QWidget* control = getWnd();
    if (control == nullptr)
        return false;
    view.registerControl(this);
    // An invisible control exists and keeps its cell, but is not shown.
    control->setVisible(visible);
    if (!toolTip.empty()) {
        control->setToolTip(QString::fromStdString(toolTip));
        control->setAccessibleDescription(QString::fromStdString(toolTip));
    }
    if (const std::string name = accessibleName(); !name.empty())
        control->setAccessibleName(QString::fromStdString(name));
    if (font != nullptr)
        control->setFont(*font);
    // The release store pairs with the acquire load in controlCreated(), so a thread that reads
    // true also sees the setup above. It comes before syncControl, so that state kept up to this
    // point is still written by the call below.
    controlCreated_.store(true, std::memory_order_release);
    syncControl();
    return true;
}

CellRect GuiItem::getMargins()
{
    return {};
}

QSize GuiItem::getPreferredSize()
{
    // A zero size leaves the grid as it is, because GridLayout only ever raises a width or height.
    return QSize(0, 0);
}

QWidget* GuiItem::getWnd() const
{
    return nullptr;
}

void GuiItem::setTextColor(COLORREF) {}

void GuiItem::setBackgroundColor(COLORREF) {}

COLORREF GuiItem::getBackgroundColor() const
{
    return WHITE;
}

COLORREF GuiItem::getTextColor() const
{
    return BLACK;
}

std::string GuiItem::accessibleName() const
{
    return {};
}

void GuiItem::syncControl() {}

Qt::Alignment GuiItem::qtTextAlignment() const
{
    // Left is the fallback for any value other than the right and center constants.
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (textAlignment == ALIGN_RIGHT)
        horizontal = Qt::AlignRight;
    else if (textAlignment == ALIGN_CENTER)
        horizontal = Qt::AlignHCenter;
    return horizontal | Qt::AlignVCenter;
}

QFont GuiItem::measuringFont() const
{
    // Once the widget exists its own font counts, so that sizes are measured with what is drawn.
    // The font is returned by value, so callers may change their copy without touching the shared
    // one.
    if (const QWidget* control = getWnd())
        return control->font();
    return font != nullptr ? *font : QApplication::font();
}
