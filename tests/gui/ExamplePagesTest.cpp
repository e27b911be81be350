/*
 * Loads the example definition with its views, delivers a distinct value per index to the
 * registered names, and reads the visible text edits back. Delivery and checking are separate
 * passes over the same names and indices, with one settle() between them so that the controls are
 * read after the updates.
 */
#include "DisplayTestSupport.h"

#include "gui/CheckItem.h"
#include "gui/GuiPage.h"
#include "gui/TextItem.h"

#include "tests/support/ScriptedMessagePresenter.h"

#include <filesystem>

namespace {

// The shipped definition, loaded as start-up loads it (from the folder that holds its schema),
// every page opened offscreen, and a value delivered to every item it registers.
TEST(ExamplePages, EveryPageOpensAndShowsDeliveredValues)
{
    testApplication();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::string(KVT_SOURCE_DIR) + "/examples");
    ScriptedMessagePresenter boxes;
    OpenDefinition open("KVTGuiDefinition.xml", true);
    // Restored before the first ASSERT, which would leave the function at once with the wrong
    // directory still set.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(open.loaded);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    ASSERT_GE(open.definition.pageCount(), 1);
    for (const auto& view : open.views) {
        EXPECT_FALSE(view->windowTitle().isEmpty());
        EXPECT_GT(view->scrollSize().width(), 0) << view->windowTitle().toStdString();
    }

    int shown = 0;
    const std::vector<std::string> names = *open.definition.getItemNames();
    for (const std::string& name : names) {
        for (int index = -1; index < 16; ++index) {
            // Index -1 gives 199, 0 gives 200 and 15 gives 215, so a value that lands on the wrong
            // element shows.
            const std::string value = name == "Ciphering" ? "TRUE" : std::to_string(index + 200);
            open.definition.updateItem(name, value, index);
        }
    }
    settle();
    for (const std::string& name : names) {
        for (int index = -1; index < 16; ++index) {
            for (Item* item : open.definition.findItems(name, index)) {
                if (!item->visible)
                    continue;
                if (auto* text = dynamic_cast<TextItem*>(item)) {
                    EXPECT_EQ(text->edit()->text().toStdString(), std::to_string(index + 200))
                        << item->fullName();
                    EXPECT_EQ(text->edit()->accessibleName().toStdString(), item->fullName());
                    ++shown;
                }
            }
        }
    }
    // Without this the loops above could pass by finding nothing to check.
    EXPECT_GT(shown, 100);
}

} // namespace
