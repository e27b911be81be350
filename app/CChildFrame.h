#pragma once

#include <QMdiSubWindow>

class CKVTView;
class GuiDefinition;

// The MDI child window of one data page: its view takes the next pending page of the
// definition and fills the whole client area; the title is the page's title, cut as its
// tab's text is, and the accessible name the whole title.
class CChildFrame : public QMdiSubWindow {
  public:
    explicit CChildFrame(GuiDefinition& definition, QWidget* parent = nullptr);

    CKVTView* view() const { return view_; }

  private:
    CKVTView* view_;
};
