/*
 * Keeps a text value and shows it in a box in two steps: setValue stores the text under a lock on
 * the calling thread and asks for a sync, and syncControl copies it into the widget. Nested
 * elements become thresholds that the item owns and that check a value before it is stored. A
 * value that arrives while the item is hidden or has no control goes to the history only.
 */
#include "gui/TextItem.h"

#include "gui/CKVTView.h"
#include "gui/ColorText.h"
#include "gui/ExprEval.h"
#include "gui/HistoryMenu.h"
#include "gui/LoadStack.h"

#include <QFontMetrics>

#include <algorithm>

TextItem::TextItem() : KeptColors(WHITE) {}

TextItem::~TextItem() = default;

std::unique_ptr<GuiObject> TextItem::createSameClass() const
{
    return std::make_unique<TextItem>();
}

void TextItem::startElement(LoadStack& stack, const std::string&, const ElementAttributes& attributes)
{
    auto threshold = std::make_unique<ExprEval>();
    threshold->setOwner(this);
    threshold->applyAttributes(attributes);
    ExprEval* added = addThreshold(std::move(threshold));
    // The threshold has to be pushed last to be on top of the stack; the item lies beneath it and
    // is uncovered again when the threshold is popped.
    stack.push(this);
    stack.push(added);
}

ExprEval* TextItem::addThreshold(std::unique_ptr<ExprEval> threshold)
{
    thresholds_.push_back(std::move(threshold));
    return thresholds_.back().get();
}

bool TextItem::setAttribute(const std::string& name, const std::string& value)
{
    if (name == "width_in_chars") {
        widthInChars = readNumber(value);
        return true;
    }
    return Item::setAttribute(name, value);
}

void TextItem::copyFrom(const GuiObject& other)
{
    const auto* item = copyBaseFields<Item>(*this, other);
    if (item == nullptr)
        return;
    widthInChars = item->widthInChars;
    preferredSize_ = item->preferredSize_;
    thresholds_.clear();
    // Each threshold has a single owner, so this item gets copies made for it, replacing those it
    // had.
    for (const auto& threshold : item->thresholds_)
        thresholds_.push_back(threshold->copyFor(*this));
}

bool TextItem::create(CKVTView& view)
{
    edit_ = new ColorText(view.contentWidget());
    edit_->setHistoryToggle([this] { toggleAddToHistory(); });
    edit_->setAlignment(qtTextAlignment());
    return createCommon(view);
}

QSize TextItem::getPreferredSize()
{
    // The remembered size is used only once the box exists. Calls made earlier measure afresh, and
    // so follow a change of widthInChars.
    if (preferredSize_.isValid() && edit_ != nullptr)
        return preferredSize_;
    const QFontMetrics metrics(measuringFont());
    const int letters = std::clamp(widthInChars, 0, MAX_WIDTH_IN_CHARS);
    preferredSize_ =
        QSize(metrics.horizontalAdvance(QString(letters, QLatin1Char('M'))), metrics.height() + 6);
    return preferredSize_;
}

QWidget* TextItem::getWnd() const
{
    return edit_;
}

QMenu* TextItem::getPopupMenu()
{
    return HistoryMenu::forItem(*this);
}

void TextItem::syncControl()
{
    if (edit_ == nullptr)
        return;
    applyKeptColours(*edit_);
    // getValue takes the lock and returns a copy, so the lock is not held while the widget is
    // being written.
    const QString shown = QString::fromStdString(getValue());
    if (edit_->text() != shown)
        edit_->setText(shown);
}

void TextItem::setValue(const std::string& value)
{
    recordHistory(value);
    if (!visible || !controlCreated())
        return;
    for (const auto& threshold : thresholds_)
        threshold->check(value);
    {
        // The lock covers the store alone; the threshold checks and the sync request run outside
        // it.
        std::lock_guard lock(keptStateMutex());
        value_ = value;
    }
    requestControlSync();
}

std::string TextItem::getValue() const
{
    std::lock_guard lock(keptStateMutex());
    return value_;
}
