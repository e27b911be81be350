/*
 * Shows a fixed text as a control on the page and reports the size the grid should give it. create
 * makes the control as a child of the view's content widget; syncControl later writes the kept
 * colours to it.
 */
#include "gui/Label.h"

#include "gui/CKVTView.h"
#include "gui/ColorLabel.h"

#include <QFontMetrics>

Label::Label() : KeptColors(buttonFaceColour()) {}

std::unique_ptr<GuiObject> Label::createSameClass() const
{
    return std::make_unique<Label>();
}

bool Label::setAttribute(const std::string& name, const std::string& value)
{
    if (name == "label_id") {
        labelText = value;
        return true;
    }
    return GuiItem::setAttribute(name, value);
}

void Label::copyFrom(const GuiObject& other)
{
    // Only the text is taken over; the copy creates its own control and measures itself.
    if (const auto* label = copyBaseFields<GuiItem>(*this, other))
        labelText = label->labelText;
}

bool Label::create(CKVTView& view)
{
    staticText_ = new ColorLabel(QString::fromStdString(labelText), view.contentWidget());
    staticText_->setAlignment(qtTextAlignment());
    return createCommon(view);
}

QSize Label::getPreferredSize()
{
    // The stored size is reused only while the control exists; otherwise each call measures again.
    if (preferredSize_.isValid() && staticText_ != nullptr)
        return preferredSize_;
    const QFontMetrics metrics(measuringFont());
    preferredSize_ =
        QSize(metrics.horizontalAdvance(QString::fromStdString(labelText)), metrics.height() + 6);
    return preferredSize_;
}

QWidget* Label::getWnd() const
{
    return staticText_;
}

void Label::syncControl()
{
    if (staticText_ != nullptr)
        applyKeptColours(*staticText_);
}
