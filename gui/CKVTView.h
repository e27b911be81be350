#pragma once

#include <QImage>
#include <QScrollArea>

#include <map>

class GuiDefinition;
class GuiItem;
class GuiPage;
class QPainter;
class QPrinter;

// The scrolling view of one page: it takes the next pending page of the definition when it is
// made, lets the page create and place its item controls, makes the scroll range as large as
// the laid-out page, opens an item's context menu on a right click and prints a snapshot of
// itself. A view made when no page is pending stays empty.
//
// Threads: GUI thread only.
class CKVTView : public QScrollArea {
    Q_OBJECT
  public:
    explicit CKVTView(GuiDefinition& definition, QWidget* parent = nullptr);
    ~CKVTView() override;

    // The widget that holds the item controls at their cell rectangles.
    QWidget* contentWidget() const { return content_; }
    GuiPage* page() const { return page_; }
    // The laid-out page's extent (its bounding rectangle's right and bottom).
    QSize scrollSize() const { return content_->size(); }

    // Called by each item when its control exists: a right click on the control finds the item.
    void registerControl(GuiItem* item);
    GuiItem* itemForControl(const QWidget* control) const;

    // The context-menu routine: activates the view's MDI child and opens the item's menu, if the
    // control has an item with a menu, at `position` in the control's coordinates.
    void contextMenuAt(QWidget* control, const QPoint& position);

    // Takes the picture that printing uses: the view's client area with all its controls.
    void takeSnapshot();
    const QImage& snapshot() const { return snapshot_; }
    // Draws the snapshot at the top left of `printable`, stretched to its full width.
    void printSnapshot(QPainter& painter, const QRect& printable) const;
    // Prints the page to `printer` (a snapshot is taken first).
    void printTo(QPrinter& printer);
    // Where the snapshot lands on a printable area: full width, height scaled alike.
    static QRect snapshotTarget(const QSize& snapshot, const QRect& printable);

  public slots:
    void filePrint();
    void filePrintPreview();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void layoutPage();
    void activateFrame();
    void paintPages(QPrinter* printer);

    GuiPage* page_;
    QWidget* content_;
    std::map<const QWidget*, GuiItem*> itemByControl_;
    QImage snapshot_;
};
