#pragma once

#include <QDialog>

#include <string>

class QPushButton;
class QTextEdit;

// The one modeless "Threshhold" window that message actions of thresholds show: a read-only,
// multi-line, centred text box and an OK button that hides the window. While the window is
// visible a further message is dropped and the text already shown stays.
//
// Threads: post() may be called from any thread; it hands the message to the GUI thread without
// waiting, in call order. Everything else runs on the GUI thread only. The window is made on
// first use, on the GUI thread, and kept for the rest of the run.
class ThresholdMessageWindow : public QDialog {
    Q_OBJECT
  public:
    static void post(const std::string& text);

    // GUI thread: the window, or null before the first message.
    static ThresholdMessageWindow* existing();

    // GUI thread: the text shown now.
    std::string text() const;
    QPushButton* okButton() const { return okButton_; }

  private:
    ThresholdMessageWindow();
    static ThresholdMessageWindow* instance();
    void showMessage(const std::string& text);

    QTextEdit* textBox_;
    QPushButton* okButton_;
};
