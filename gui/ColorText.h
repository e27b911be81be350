#pragma once

#include "gui/ColorControl.h"

#include <QLineEdit>

#include <functional>

// The value box of a text item: a read-only, framed line edit painted with its own text and
// background colours (black on white at first). Colours set before the control is shown are
// used when it is first painted; a change repaints at once.
//
// The box shows no standard edit menu: context-menu requests go to the parent (the page view),
// which offers the item's menu and delivers the chosen command back through handleCommand().
//
// Threads: GUI thread only, like every widget.
class ColorText : public ColorControl<QLineEdit> {
    Q_OBJECT
  public:
    static constexpr int ADD_TO_HISTORY_COMMAND = 62000;

    explicit ColorText(QWidget* parent = nullptr);

    // What command ADD_TO_HISTORY_COMMAND does: the owning item inverts its history flag.
    void setHistoryToggle(std::function<void()> toggle);
    // A menu command chosen for this box; true when the box handled it.
    bool handleCommand(int commandId);

  private:
    std::function<void()> historyToggle_;
};
