// Arbitrary bytes as a GUI definition: parsed, the objects built and registered, values and
// colours delivered by identifier. No widgets are made (there is no application), so items
// keep values and colours only.

#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"
#include "platform/MessagePresenter.h"
#include "platform/xml/XmlPlatform.h"

#include <cstddef>
#include <cstdint>

namespace {

// The parser's error boxes are expected for most inputs; they are counted, not printed.
class SilentPresenter : public MessagePresenter {
  public:
    int present(const std::string&, unsigned) override { return ANSWER_OK; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static XmlPlatform xml;
    static SilentPresenter presenter;
    static MessagePresenter* previous = MessagePresenter::install(&presenter);
    (void)previous;

    GuiDefinition definition;
    GuiDefinitionLoader loader(definition);
    if (loader.loadBuffer(reinterpret_cast<const char*>(data), size, "fuzz.xml") == nullptr)
        return 0;
    for (const std::string& name : *definition.getItemNames()) {
        for (int index = -1; index < 3; ++index) {
            definition.updateItem(name, "42", index);
            definition.updateItem(name, "NULL", index);
            definition.setItemBackgroundColor(name, index, "red");
        }
    }
    while (definition.takeNextPage() != nullptr) {
    }
    return 0;
}
