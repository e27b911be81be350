#pragma once

// Tasks, message queues and time of the handset maker's tool chain.
//
// Tasks are named threads of the calling process. A task's handle (and id) is the kernel
// thread id of its thread (gettid()) with bit 31 cleared, so a task finds its own handle
// with gettid() & 0x7fffffff.
//
// Queues are named and shared between the processes of one user; each user has a name space
// of their own, and an object under a queue's name that the user does not own, or that others
// may write, is never opened. A queue belongs to the process that created it; a queue whose
// owner has died counts as absent and is removed by the next q_open or q_create of its name.
// A queue whose shared memory was found inconsistent counts as absent for the process that
// found it (q_read and q_write give -2). The environment variable TAVRA_SCOPE, when set, puts
// the queue names into a further separate name space (tests running side by side use it).
//
// All functions may be called from any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results. q_create callers end on -3, -4 and -14 and retry with fewer entries on others.
enum TavraResult {
    TAVRA_OK = 0,
    TAVRA_NOT_FOUND = -2,  // no task or live queue of that name, or no such task id
    TAVRA_INVALID = -3,    // bad argument (null or over-long name, sizes out of range)
    TAVRA_EXISTS = -4,     // the name is held by a live task or queue
    TAVRA_NO_MEMORY = -5,  // not enough shared memory for that many entries
    TAVRA_TIMEOUT = -6,    // the queue stayed full (write) or empty (read) for the time-out
    TAVRA_TOO_LONG = -7,   // the message is larger than the queue's largest message
    TAVRA_DELETED = -8,    // the queue was deleted while waiting on it
    TAVRA_BAD_HANDLE = -9, // the handle is not open in this process
    TAVRA_STATE = -10,     // the task was already started
    TAVRA_SYSTEM = -14,    // a system call failed
};

enum {
    TAVRA_NAME_MAX = 50,       // longest task or queue name
    TAVRA_CB_NAME_OFFSET = 45, // byte of the NUL-terminated task name in a control block
    TAVRA_WAIT_FOREVER = -1,   // a time-out that never ends
};

typedef void (*TaskEntry)(void* argument);

// Creates a task that waits for p_start; priority is accepted and not used, the stack gets
// at least stackSize bytes. Returns the handle (> 0) or a negative result.
int p_create(const char* name, TaskEntry entry, int priority, void* argument, int stackSize);
// Lets a created task run its entry. 0 when started.
int p_start(int handle);
// Deletes a task: one that has not started never runs; a running one (also a task deleting
// itself) leaves the task table when its entry returns. 0, or -2 for an unknown handle.
int p_delete(int handle);
// Handle of the task of that name while it exists; -2 when none.
int p_open(const char* name);
int p_close(int handle);
int p_sleep(int milliseconds, int unused);
// Control block of a task of this process: *controlBlock points to it while the task lives;
// its task name starts at byte TAVRA_CB_NAME_OFFSET. 0 on success, -2 for an unknown id.
int p_getcb(int taskId, char** controlBlock);

// Creates a queue owned by the calling process. Returns a handle (>= 1) or a negative result.
int q_create(const char* name, int entries, int maxMessage);
// Opens the live queue of that name: handle (>= 1), or -2 when there is none.
int q_open(const char* name);
// Closes this process's handle; the queue itself stays.
int q_close(int handle);
// Waits up to timeoutMs (negative: without limit) for a message and copies it, cut to
// bufferSize bytes. Returns the bytes copied (> 0) or a negative result.
int q_read(int handle, void* buffer, int bufferSize, int timeoutMs, int unused);
// Waits up to timeoutMs (negative: without limit) for room and writes the message.
// Returns its length (> 0) or a negative result; -2 when the owner died while waiting.
int q_write(int handle, const void* message, int length, int timeoutMs, int unused);
// Deletes the queue: its name is gone at once and waiting readers and writers return -8.
int q_delete(int handle);

// Accepted for compatibility; the mode changes nothing here.
int s_mode(int mode);
// Stores the wall-clock time in milliseconds since 1970.
int s_time(int64_t* milliseconds);

#ifdef __cplusplus
}
#endif
