#pragma once

// Serialises the creation and removal of queue names among all processes of one queue name
// space: an exclusive lock on a small file beside the shared-memory objects. The kernel drops
// the lock when its holder dies, so a crash never blocks the others.
class CreationLock {
  public:
    CreationLock();
    ~CreationLock();
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;

    // False when the lock could not be taken, also when its file is not the user's own.
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
