/*
 * Flushes first, because _exit leaves buffered C output unwritten.
 */
#include "platform/ProcessEnd.h"

#include <unistd.h>

#include <cstdio>

void endProcess(int exitCode)
{
    std::fflush(nullptr);
    ::_exit(exitCode);
}
