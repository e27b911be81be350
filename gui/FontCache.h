#pragma once

#include "gui/ItemKey.h"

#include <QFont>

#include <map>
#include <memory>
#include <string>

// The fonts of the display, one per (face name, point size), made on first request and kept
// for the life of the program; every item with the same face and size shares one.
//
// Threads: GUI thread only (fonts are asked for while loading).
class FontCache {
  public:
    // The shared font, or null when it cannot be made (there is no GUI application yet);
    // a failed request caches nothing, so a later one tries again.
    static const QFont* get(const std::string& faceName, int pointSize);

  private:
    static std::map<ItemKey, std::unique_ptr<QFont>>& fonts();
};
