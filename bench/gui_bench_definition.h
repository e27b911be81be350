#pragma once

#include <fstream>
#include <string>

// Writes a GUI definition of `pages` pages with `itemsPerPage` text items each (identifier
// "ITEM_<page>_<n>"), laid out in `columns` columns, each item with a caption label before it
// when `withLabels` is set, and with one threshold when `withThresholds` is set.
inline void writeBenchDefinition(const std::string& fileName, int pages, int itemsPerPage, int columns,
                                 bool withLabels, bool withThresholds)
{
    std::ofstream out(fileName);
    out << "<?xml version=\"1.0\"?>\n<GuiDefinition>\n";
    const int step = withLabels ? 2 : 1;
    for (int page = 0; page < pages; ++page) {
        out << " <Page title=\"Page " << page << "\">\n";
        for (int n = 0; n < itemsPerPage; ++n) {
            const int row = n / columns;
            const int column = (n % columns) * step;
            if (withLabels)
                out << "  <Label row=\"" << row << "\" column=\"" << column << "\" label_id=\"Field " << n
                    << "\"/>\n";
            out << "  <TextItem row=\"" << row << "\" column=\"" << column + step - 1
                << "\" width_in_chars=\"4\" item_id=\"ITEM_" << page << "_" << n << "\" tool_tip=\"value "
                << n << "\">";
            if (withThresholds)
                out << "<Low expression=\"$ &lt; 50\" action=\"bgcolor=red\"/>";
            out << "</TextItem>\n";
        }
        out << " </Page>\n";
    }
    out << "</GuiDefinition>\n";
}
