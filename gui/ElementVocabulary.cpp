/*
 * Looks an element name up in a table that pairs it with the containers accepting it and a
 * function making its object.
 */
#include "gui/ElementVocabulary.h"

#include "gui/CheckItem.h"
#include "gui/GuiVector.h"
#include "gui/Label.h"
#include "gui/LabelFrame.h"
#include "gui/TextItem.h"

#include <array>

namespace {

struct ElementRow {
    const char* name;
    int acceptedIn; // ElementVocabulary::Container bits
    std::unique_ptr<GuiItem> (*make)();
};

// Gives every class a maker with the same signature, so the table can hold plain function
// pointers.
template <typename T> std::unique_ptr<GuiItem> make()
{
    return std::make_unique<T>();
}

using V = ElementVocabulary;
const std::array<ElementRow, 6> elements{{
    {"Label", V::PAGE | V::FRAME, make<Label>},
    {"TextItem", V::PAGE | V::FRAME | V::VECTOR, make<TextItem>},
    {"LabelFrame", V::PAGE | V::FRAME, make<LabelFrame>},
    {"CheckItem", V::PAGE | V::FRAME | V::VECTOR, make<CheckItem>},
    {"GuiVector", V::PAGE, make<GuiVector>},
    {"Vector", V::FRAME, make<GuiVector>},
}};

} // namespace

std::unique_ptr<GuiItem> ElementVocabulary::create(Container container, const std::string& name)
{
    for (const auto& element : elements) {
        // "Label" accepts 1 | 2 = 3, so inside a vector (4) the bit test gives 0 and the search
        // ends in null.
        if (name == element.name && (element.acceptedIn & container) != 0)
            return element.make();
    }
    return nullptr;
}
