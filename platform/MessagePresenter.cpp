/*
 * Keeps the installed presenter in one atomic pointer, which show() loads once, so its null check
 * and its call use the same object. The pointer is not owned: a presenter must stay alive until
 * another one, or null, is installed.
 */
#include "platform/MessagePresenter.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<MessagePresenter*> installedPresenter{nullptr};
}

MessagePresenter* MessagePresenter::install(MessagePresenter* presenter)
{
    return installedPresenter.exchange(presenter);
}

MessagePresenter* MessagePresenter::installed()
{
    return installedPresenter.load();
}

int MessagePresenter::show(const std::string& text, unsigned type)
{
    if (MessagePresenter* presenter = installedPresenter.load())
        return presenter->present(text, type);
    std::fprintf(stderr, "%s\n", text.c_str());
    return ANSWER_OK;
}
