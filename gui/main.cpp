// kvt_pages: shows the pages of a GUI definition file the way KVT lays them out, for whoever
// writes a definition. With --sample-values every item shows a number (check boxes: TRUE).
#include "gui/CKVTView.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"
#include "gui/XmlPlatform.h"
#include "platform/QtMessagePresenter.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstring>
#include <string>

namespace {

void fillSampleValues(GuiDefinition& definition)
{
    // Index -1 receives "-85" and the indexes 0 to 15 receive "100" to "115", so index 3 gets
    // "103".
    for (const std::string& name : definition.getItemNames()) {
        for (int index = -1; index < 16; ++index)
            definition.updateItem(name, index < 0 ? "-85" : std::to_string(100 + index), index);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    XmlPlatform xml;
    QtMessagePresenter presenter;
    MessagePresenter::install(&presenter);

    std::string fileName = "KVTGuiDefinition.xml";
    bool sampleValues = false;
    // Any argument other than the flag is taken as the file name, and the last one given wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sample-values") == 0)
            sampleValues = true;
        else
            fileName = argv[i];
    }
    GuiDefinition& definition = GuiDefinition::instance();
    if (GuiDefinitionLoader(definition).load(fileName) == nullptr)
        return 1;

    QMainWindow window;
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    window.setWindowTitle(QString::fromStdString(fileName));
    for (int page = 0; page < definition.pageCount(); ++page) {
        QMdiSubWindow* frame = area->addSubWindow(new CKVTView(definition));
        // The size hint is used but never less than 420 by 300 in either direction: a hint of 500
        // by 200 becomes 500 by 300.
        frame->resize(frame->widget()->sizeHint().expandedTo(QSize(420, 300)));
    }
    // A text item drops a value from display while it has no control, so the samples are sent
    // after the views are made.
    if (sampleValues)
        fillSampleValues(definition);
    window.resize(1200, 900);
    window.show();
    // Tiling divides the area's current size, so it follows the resize and the show.
    area->tileSubWindows();
    const int result = QApplication::exec();
    // The presenter is a local object, so the installed pointer is withdrawn before it is
    // destroyed.
    MessagePresenter::install(nullptr);
    return result;
}
