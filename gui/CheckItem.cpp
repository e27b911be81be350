/*
 * Shows a value as a check box with a caption. The state is kept in the item, apart from the
 * button: setValue changes it under a mutex and requests a sync, and syncControl later carries it
 * to the button. Attributes must be set before create, which reads the caption and its side;
 * layout does nothing until the button exists.
 */
#include "gui/CheckItem.h"

#include "gui/CKVTView.h"
#include "gui/ColorButton.h"

#include <QFontMetrics>

#include <strings.h>

CheckItem::CheckItem() : KeptColors(buttonFaceColour()) {}

std::unique_ptr<GuiObject> CheckItem::createSameClass() const
{
    return std::make_unique<CheckItem>();
}

bool CheckItem::setAttribute(const std::string& name, const std::string& value)
{
    if (name == "label_id") {
        labelText = value;
        return true;
    }
    if (name == "label_position") {
        // Only the exact text "left" selects the left side; any other value means right.
        labelPosition = value == "left" ? LABEL_LEFT : LABEL_RIGHT;
        return true;
    }
    return Item::setAttribute(name, value);
}

void CheckItem::copyFrom(const GuiObject& other)
{
    const auto* item = copyBaseFields<Item>(*this, other);
    if (item == nullptr)
        return;
    labelText = item->labelText;
    labelPosition = item->labelPosition;
    // The two locks are taken one after the other, never together, so items copied in opposite
    // directions cannot deadlock and copying an item to itself does not lock one mutex twice.
    const Qt::CheckState state = [item] {
        std::lock_guard lock(item->keptStateMutex());
        return item->checkState_;
    }();
    std::lock_guard lock(keptStateMutex());
    checkState_ = state;
}

bool CheckItem::create(CKVTView& view)
{
    button_ = new ColorButton(QString::fromStdString(labelText), view.contentWidget());
    // The caption sits left of the box when asked for, as a right-to-left button draws it.
    if (labelPosition == LABEL_LEFT)
        button_->setLayoutDirection(Qt::RightToLeft);
    button_->setFocusPolicy(Qt::NoFocus);
    return createCommon(view);
}

void CheckItem::layout(CKVTView&, CellRect& rect, bool place)
{
    if (button_ == nullptr || !place)
        return;
    // The control fills its cell; the box and caption sit at the bottom, centred or right.
    button_->setContentAlignment(Qt::AlignBottom |
                                 (textAlignment == ALIGN_RIGHT ? Qt::AlignRight : Qt::AlignHCenter));
    button_->setGeometry(rect.left, rect.top, rect.width(), rect.height());
}

QSize CheckItem::getPreferredSize()
{
    // Until the button exists the size is worked out afresh on each call, as the caption may still
    // change; afterwards a valid size is reused. A caption 40 wide and 16 high gives 63 by 22.
    if (preferredSize_.isValid() && button_ != nullptr)
        return preferredSize_;
    if (labelText.empty()) {
        preferredSize_ = QSize(23, 8);
        return preferredSize_;
    }
    const QFontMetrics metrics(measuringFont());
    preferredSize_ =
        QSize(metrics.horizontalAdvance(QString::fromStdString(labelText)) + 23, metrics.height() + 6);
    return preferredSize_;
}

QWidget* CheckItem::getWnd() const
{
    return button_;
}

void CheckItem::syncControl()
{
    if (button_ == nullptr)
        return;
    applyKeptColours(*button_);
    Qt::CheckState state;
    {
        // The lock covers only the copy, so nothing triggered by changing the button runs while it
        // is held.
        std::lock_guard lock(keptStateMutex());
        state = checkState_;
    }
    if (button_->checkState() != state)
        button_->setCheckState(state);
}

void CheckItem::setValue(const std::string& value)
{
    // History gets the value even when the item is hidden or has no control; the kept state then
    // stays as it was.
    recordHistory(value);
    if (!visible || !controlCreated())
        return;
    {
        std::lock_guard lock(keptStateMutex());
        // Case is ignored, so "true" checks the box; any other text, "MAYBE" and empty included,
        // unchecks it.
        checkState_ = strcasecmp(value.c_str(), "TRUE") == 0 ? Qt::Checked : Qt::Unchecked;
    }
    requestControlSync();
}

std::string CheckItem::getValue() const
{
    // Answers from the kept state, so a new value is visible here before the button shows it.
    std::lock_guard lock(keptStateMutex());
    switch (checkState_) {
    case Qt::Checked: return "TRUE";
    case Qt::PartiallyChecked: return "MAYBE";
    default: return "FALSE";
    }
}
