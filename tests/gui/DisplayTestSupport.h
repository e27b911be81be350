#pragma once

#include "gui/CKVTView.h"
#include "gui/ControlSync.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"
#include "gui/Item.h"
#include "tracelog/TraceEvent.h"
#include "tracelog/TraceListBox.h"
#include "tracelog/TraceListLink.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// One QApplication for the whole test program, made on first use.
inline QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Runs what was posted to the GUI thread, and writes the controls of every item whose
// hand-over is still waiting for the next screen update.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ControlSync::syncWaiting();
    QCoreApplication::processEvents();
}

// Loads a definition held in a string into a definition of the test's own.
inline GuiDefinition* loadText(GuiDefinition& definition, const std::string& xml)
{
    GuiDefinitionLoader loader(definition);
    return loader.loadBuffer(xml.data(), xml.size(), "inline.xml");
}

inline std::string fixture(const std::string& name)
{
    return std::string(KVT_TEST_DATA) + "/gui/" + name;
}

// A definition loaded from a string, with one page view per page, all shown offscreen.
struct OpenDefinition {
    explicit OpenDefinition(const std::string& xml, bool fromFile = false)
    {
        testApplication();
        if (fromFile) {
            GuiDefinitionLoader loader(definition);
            loaded = loader.load(xml) != nullptr;
        } else {
            loaded = loadText(definition, xml) != nullptr;
        }
        for (int i = 0; i < definition.pageCount(); ++i) {
            views.push_back(std::make_unique<CKVTView>(definition));
            views.back()->resize(800, 600);
            views.back()->show();
        }
        settle();
    }

    Item* item(const std::string& id, int index = -1, std::size_t which = 0) const
    {
        const std::vector<Item*> found = definition.findItems(id, index);
        return which < found.size() ? found[which] : nullptr;
    }

    GuiDefinition definition;
    bool loaded = false;
    std::vector<std::unique_ptr<CKVTView>> views;
};

// Collects what is sent to one log sink while it lives.
class CapturedLog {
  public:
    explicit CapturedLog(TraceListLink& link) : link_(link)
    {
        testApplication();
        list_ = std::make_unique<TraceListBox>();
        link_.attach(list_.get());
    }
    ~CapturedLog() { link_.detach(list_.get()); }

    // The texts after the time stamp ("%H:%M:%S  "), in order.
    std::vector<std::string> texts() const
    {
        settle();
        std::vector<std::string> result;
        for (int row = 0; row < list_->rowCount(); ++row)
            result.push_back(list_->eventAt(row)->getText().substr(10));
        return result;
    }
    TraceEvent* event(int row) const { return list_->eventAt(row); }

  private:
    TraceListLink& link_;
    std::unique_ptr<TraceListBox> list_;
};
