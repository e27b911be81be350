#pragma once

#include "platform/MessagePresenter.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Answers message boxes in tests: records every text and type shown and answers from a
// script (OK once the script is used up). Installed for its lifetime.
class ScriptedMessagePresenter : public MessagePresenter {
  public:
    struct Shown {
        std::string text;
        unsigned type;
    };

    ScriptedMessagePresenter() : previous_(MessagePresenter::install(this)) {}
    ~ScriptedMessagePresenter() override { MessagePresenter::install(previous_); }
    ScriptedMessagePresenter(const ScriptedMessagePresenter&) = delete;
    ScriptedMessagePresenter& operator=(const ScriptedMessagePresenter&) = delete;

    void answerNext(int answer)
    {
        std::lock_guard lock(mutex_);
        answers_.push_back(answer);
    }

    std::vector<Shown> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    std::vector<std::string> texts() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> result;
        for (const auto& box : shown_)
            result.push_back(box.text);
        return result;
    }

    int present(const std::string& text, unsigned type) override
    {
        std::lock_guard lock(mutex_);
        shown_.push_back({text, type});
        if (answers_.empty())
            return ANSWER_OK;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

  private:
    MessagePresenter* previous_;
    mutable std::mutex mutex_; // guards shown_ and answers_: boxes may come from any thread
    std::vector<Shown> shown_;
    std::deque<int> answers_;
};
