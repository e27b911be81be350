#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

// The modal "Add Trace Note" dialog: one line of text, OK and Cancel.
class CAddNoteDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAddNoteDlg(QWidget* parent = nullptr);

    std::string text() const;
    QLineEdit* edit() const { return edit_; }

    // The text with blanks at the right removed.
    static std::string trimRight(const std::string& text);

  private:
    QLineEdit* edit_;
};
