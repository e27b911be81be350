/*
 * Owns one file descriptor and a text buffer; -1 in descriptor_ means closed, a state in which
 * append() discards its text.
 */
#include "tracelog/LogFileAppender.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

LogFileAppender::~LogFileAppender()
{
    close();
}

int LogFileAppender::open(const std::string& fileName)
{
    close();
    descriptor_ = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    return descriptor_ >= 0 ? 0 : errno;
}

void LogFileAppender::close()
{
    if (descriptor_ < 0)
        return;
    // Has to come before the descriptor is given up, or the lines still buffered would be lost.
    flush();
    ::close(descriptor_);
    descriptor_ = -1;
}

void LogFileAppender::append(std::string_view text)
{
    if (descriptor_ >= 0)
        pending_.append(text);
}

void LogFileAppender::flush()
{
    std::string_view rest = pending_;
    // write() may take only part of the text: if 60 of 100 bytes go out, the next round sends the
    // other 40.
    while (descriptor_ >= 0 && !rest.empty()) {
        const ssize_t written = ::write(descriptor_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    pending_.clear();
}
