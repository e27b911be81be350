#include "app/Backend.h"

// The handset engines (AT commands over the serial port, the test interface) plug in here;
// until they exist the handset backend delivers nothing and has nothing to stop.

int Backend::initialize()
{
    return 0;
}

int Backend::poll()
{
    return PollIdle;
}

void Backend::stop() {}

void Backend::shutdown() {}
