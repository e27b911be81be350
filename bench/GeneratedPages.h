#pragma once

// A generated GUI definition of ten pages with 200 text items each (item ids V<page>_<item>),
// loaded into the program's definition with one page view per page, the first one shown:
// what the delivery-rate benchmarks run their deliveries into.

#include "gui/CKVTView.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"

#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

namespace generated_pages {

constexpr int pages = 10;
constexpr int itemsPerPage = 200;

inline std::string itemId(int page, int item)
{
    char id[16];
    std::snprintf(id, sizeof id, "V%02d_%03d", page, item);
    return id;
}

inline std::string makeDefinition()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<GuiDefinition>\n";
    for (int page = 0; page < pages; ++page) {
        xml += "<Page title=\"Page " + std::to_string(page) + "\">\n";
        for (int item = 0; item < itemsPerPage; ++item)
            xml += "<TextItem row=\"" + std::to_string(item % 50) + "\" column=\"" +
                   std::to_string(item / 50) + "\" item_id=\"" + itemId(page, item) +
                   "\" width_in_chars=\"10\"/>\n";
        xml += "</Page>\n";
    }
    return xml + "</GuiDefinition>\n";
}

// Loads the definition and opens its views; false when it cannot be loaded or shown. The
// views live as long as the program.
inline bool open()
{
    const std::string xml = makeDefinition();
    GuiDefinitionLoader loader(GuiDefinition::instance());
    if (loader.loadBuffer(xml.data(), xml.size(), "generated.xml") == nullptr)
        return false;
    std::vector<CKVTView*> views;
    for (int page = 0; page < pages; ++page)
        views.push_back(new CKVTView(GuiDefinition::instance()));
    views.front()->resize(1200, 900);
    views.front()->show();
    return QTest::qWaitForWindowExposed(views.front());
}

} // namespace generated_pages
