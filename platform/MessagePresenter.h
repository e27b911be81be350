#pragma once

#include <string>

// Message-box types: the buttons in the low four bits, the icon above them.
enum MessageBoxType : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_BUTTON_MASK = 0x0f,
    MB_ICON_MASK = 0xf0,
};

// The answer codes: the button the user pressed; 0 for anything else.
enum MessageAnswer : int {
    ANSWER_NONE = 0,
    ANSWER_ABORT = 1,
    ANSWER_CANCEL = 2,
    ANSWER_IGNORE = 3,
    ANSWER_NO = 4,
    ANSWER_YES = 5,
    ANSWER_OK = 6,
    ANSWER_RETRY = 7,
};

// Shows message boxes for the whole program. One presenter is installed at a time: the
// application installs the Qt one, tests install their own to read and answer the boxes.
// Without any, the text goes to standard error and the answer is OK.
//
// Threads: show() may be called from any thread and returns only when the box was answered.
// install() is called on the GUI thread while no other thread shows a box.
class MessagePresenter {
  public:
    virtual ~MessagePresenter() = default;

    // Shows the finished text and returns the answer code.
    virtual int present(const std::string& text, unsigned type) = 0;

    // Installs a presenter (null restores the standard-error fallback); returns the previous one.
    static MessagePresenter* install(MessagePresenter* presenter);
    static MessagePresenter* installed();
    static int show(const std::string& text, unsigned type = MB_OK);
};
