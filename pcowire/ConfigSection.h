#pragma once

#include <string>
#include <vector>

// One section of a ConfigFile. The three lists always have the same length; entry i is
// names[i] = values[i], and pinned[i] says the program overwrote it after it existed, so
// that reloading the file does not take it back.
struct ConfigSection {
    std::vector<std::string> values;
    std::vector<std::string> names;
    std::vector<bool> pinned;
};
