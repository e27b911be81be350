#pragma once

#include <string>

// The file a replacing writer must rename its new contents over: for a symbolic link, the file
// it leads to (so the link stays, as writing through it in place would keep it); otherwise, or
// when the link leads nowhere, the path as given.
std::string linkTarget(const std::string& path);
