#include "maker/tavra/CreationLock.h"

#include "maker/tavra/OwnObject.h"
#include "maker/tavra/QueueNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CreationLock::CreationLock()
{
    fd_ = ::open(QueueNames::lockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                 0600);
    if (fd_ < 0) {
        return;
    }
    // A file planted by someone else under this name would let them hold or break the lock.
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !OwnObject::isTrusted(info)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    int result;
    do {
        result = flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

CreationLock::~CreationLock()
{
    if (fd_ >= 0) {
        ::close(fd_); // releases the lock
    }
}
