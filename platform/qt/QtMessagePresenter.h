#pragma once

#include "platform/MessagePresenter.h"

// Shows each message in a modal QMessageBox on the GUI thread, titled with the application
// name; callers on other threads wait for the answer.
class QtMessagePresenter : public MessagePresenter {
  public:
    int present(const std::string& text, unsigned type) override;
};
