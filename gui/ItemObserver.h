#pragma once

#include "platform/ColorRef.h"

#include <string>

// Watches what the items of the GUI definition receive while values flow: every value
// delivery (whether or not an item shows it) and every colour an item is given at run time,
// by a backend or by a threshold. A session recording is one.
//
// Threads: called on the thread that delivers or changes the colour (normally the channel
// thread), synchronously with the delivery: an observer must return at once and never wait.
class ItemObserver {
  public:
    enum class ColourSource { Backend, Threshold };

    virtual ~ItemObserver() = default;
    virtual void valueDelivered(const std::string& itemId, int index, const std::string& text) = 0;
    virtual void colourChanged(const std::string& itemId, int index, bool background, COLORREF colour,
                               ColourSource source) = 0;
    // The source ended an update: the values of one poll cycle are all delivered. Only the
    // backend's source ends updates; the position source delivers without them.
    virtual void updateEnded() {}
};
