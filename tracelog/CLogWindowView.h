#pragma once

#include <QWidget>

#include <array>

class QAction;
class QCheckBox;
class QPushButton;
class TraceListBox;

// The commands of a log window besides its buttons; the application's menus may show them.
enum class LogCommand { Copy, Cut, Clear, ClearAll, SelectAll, Print, Save, SaveAs };

// The panel of a log window: the navigation buttons "<<", "<", ">", ">>", "Add Note" and the
// "Save to File" check box on one row, the trace list filling the rest, and the edit, print
// and save commands as actions (with their shortcuts while the panel has the focus, and in the
// list's context menu). Buttons and actions are enabled by the list's tests and updated on
// every change of the list or its selection.
//
// Threads: GUI thread only.
class CLogWindowView : public QWidget {
    Q_OBJECT

  public:
    explicit CLogWindowView(QWidget* parent = nullptr);

    TraceListBox* list() const { return list_; }
    QPushButton* firstButton() const { return firstButton_; }
    QPushButton* previousButton() const { return previousButton_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* lastButton() const { return lastButton_; }
    QPushButton* addNoteButton() const { return addNoteButton_; }
    QCheckBox* saveToFileBox() const { return saveToFileBox_; }
    QAction* action(LogCommand command) const;

    void updateButtons();
    // Asks for a note with the "Add Trace Note" dialog and adds it to the list.
    void addNote();

  private:
    QPushButton* makeButton(const char* caption, int widthUnits);
    void layOut();
    void createActions();
    void connectButtons();
    void scheduleButtonUpdate();
    void saveToFileToggled(bool checked);

    TraceListBox* list_;
    QPushButton* firstButton_;
    QPushButton* previousButton_;
    QPushButton* nextButton_;
    QPushButton* lastButton_;
    QPushButton* addNoteButton_;
    QCheckBox* saveToFileBox_;
    std::array<QAction*, 8> actions_{};
    bool buttonUpdatePending_ = false;
};
