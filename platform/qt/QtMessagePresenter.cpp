/*
 * Translates a message's type bits into the buttons and icon of a QMessageBox, and the button
 * pressed back into an answer code. The box is built and run inside GuiThread::runAndWait, so the
 * answer is set by the time present() returns it.
 */
#include "platform/qt/QtMessagePresenter.h"

#include "platform/qt/GuiThread.h"

#include <QApplication>
#include <QMessageBox>

#include <array>

namespace {

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};

// Each button that buttonsFor offers needs an entry here, otherwise pressing it would be reported
// as ANSWER_NONE.
constexpr std::array kButtonAnswers{
    ButtonAnswer{QMessageBox::Abort, ANSWER_ABORT},   ButtonAnswer{QMessageBox::Cancel, ANSWER_CANCEL},
    ButtonAnswer{QMessageBox::Ignore, ANSWER_IGNORE}, ButtonAnswer{QMessageBox::No, ANSWER_NO},
    ButtonAnswer{QMessageBox::Yes, ANSWER_YES},       ButtonAnswer{QMessageBox::Ok, ANSWER_OK},
    ButtonAnswer{QMessageBox::Retry, ANSWER_RETRY},
};

QMessageBox::StandardButtons buttonsFor(unsigned type)
{
    // Only the button bits are compared, as the same value also carries the icon bits; an unlisted
    // combination still gets an Ok button, so the box can be answered.
    switch (type & MB_BUTTON_MASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconFor(unsigned type)
{
    switch (type & MB_ICON_MASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int answerFor(int button)
{
    for (const auto& entry : kButtonAnswers) {
        if (entry.button == button)
            return entry.answer;
    }
    return ANSWER_NONE;
}

} // namespace

int QtMessagePresenter::present(const std::string& text, unsigned type)
{
    int answer = ANSWER_NONE;
    // Capturing by reference is sound because runAndWait returns only after the lambda has run.
    GuiThread::runAndWait([&] {
        QMessageBox box(iconFor(type), QApplication::applicationName(), QString::fromStdString(text),
                        buttonsFor(type), QApplication::activeWindow());
        answer = answerFor(box.exec());
    });
    return answer;
}
