#pragma once

#include "gui/Item.h"
#include "gui/KeptColors.h"

#include <QPointer>

#include <memory>
#include <vector>

#include "gui/ColorText.h"
class ExprEval;

// A value shown in a read-only framed box, with thresholds that watch the value.
//
// Threads: setValue runs on the delivering thread: history, thresholds and the kept value
// there; the box's text is written on the GUI thread (ControlSync). Everything else on the GUI
// thread.
class TextItem : public KeptColors<Item> {
  public:
    static constexpr int MAX_WIDTH_IN_CHARS = 4096; // bounds what a definition can make us measure

    TextItem();
    ~TextItem() override;

    std::unique_ptr<GuiObject> createSameClass() const override;
    // Every element inside a text item is a threshold.
    void startElement(LoadStack& stack, const std::string& name,
                      const ElementAttributes& attributes) override;
    bool setAttribute(const std::string& name, const std::string& value) override;
    void copyFrom(const GuiObject& other) override;

    bool create(CKVTView& view) override;
    QSize getPreferredSize() override;
    QWidget* getWnd() const override;
    QMenu* getPopupMenu() override;
    void syncControl() override;

    // Records history; then, once the box exists and when the item is visible, runs the
    // thresholds in order and shows the value.
    void setValue(const std::string& value) override;
    std::string getValue() const override;

    ExprEval* addThreshold(std::unique_ptr<ExprEval> threshold);
    const std::vector<std::unique_ptr<ExprEval>>& thresholds() const { return thresholds_; }
    ColorText* edit() const { return edit_; }

    int widthInChars = 10;

  private:
    std::vector<std::unique_ptr<ExprEval>> thresholds_;
    QPointer<ColorText> edit_;
    std::string value_; // what the box shows (or is about to); guarded by keptStateMutex()
    QSize preferredSize_;
};
