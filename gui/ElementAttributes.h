#pragma once

#include <string>
#include <utility>
#include <vector>

// The attributes of one XML element as (name, value) pairs in UTF-8, in the order the parser
// reports them.
using ElementAttributes = std::vector<std::pair<std::string, std::string>>;
