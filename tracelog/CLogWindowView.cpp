/*
 * Joins a trace list to the controls that act on it. The constructor arranges the widgets, makes
 * one action per row of a command table and connects the buttons; their handlers act on the list
 * and then call updateButtons(). That method asks the list what is possible now, so the list holds
 * the state and the controls mirror it. Changes reported by the list itself go through
 * scheduleButtonUpdate(), which merges a burst into one queued refresh.
 */
#include "tracelog/CLogWindowView.h"

#include "tracelog/CAddNoteDlg.h"
#include "tracelog/DialogUnits.h"
#include "tracelog/TraceListBox.h"
#include "tracelog/TraceNote.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Both callbacks are plain function pointers, so the lambdas in the table cannot capture anything
// and get the list as an argument. One table can therefore serve every panel.
struct CommandRow {
    LogCommand command;
    const char* caption;
    QKeySequence shortcut;
    void (*run)(TraceListBox&);
    bool (*enabled)(const TraceListBox&);
};

// Built on the first call, from a panel's constructor, when the GUI application that supplies the
// platform's standard key sequences is running. A new command needs a row here, a larger array and
// a larger actions_, which is indexed by the enum value.
const std::array<CommandRow, 8>& commandTable()
{
    static const std::array<CommandRow, 8> table{{
        {LogCommand::Copy, "&Copy", QKeySequence::Copy, [](TraceListBox& list) { list.copySelection(); },
         [](const TraceListBox& list) { return list.hasSelectedRows(); }},
        {LogCommand::Cut, "Cu&t", QKeySequence::Cut, [](TraceListBox& list) { list.cutSelection(); },
         [](const TraceListBox& list) { return list.hasSelectedRows(); }},
        {LogCommand::Clear, "C&lear", QKeySequence::Delete,
         [](TraceListBox& list) { list.deleteSelection(); },
         [](const TraceListBox& list) { return list.hasSelectedRows(); }},
        {LogCommand::ClearAll, "Clear &All", QKeySequence(), [](TraceListBox& list) { list.clearAll(); },
         [](const TraceListBox& list) { return !list.isEmpty(); }},
        {LogCommand::SelectAll, "Select &All", QKeySequence::SelectAll,
         [](TraceListBox& list) { list.selectAll(); },
         [](const TraceListBox& list) { return !list.isEmpty(); }},
        {LogCommand::Print, "&Print...", QKeySequence::Print, [](TraceListBox& list) { list.print(); },
         [](const TraceListBox& list) { return !list.isEmpty(); }},
        {LogCommand::Save, "&Save", QKeySequence::Save, [](TraceListBox& list) { list.saveToFile(true); },
         [](const TraceListBox& list) { return !list.isEmpty() && list.traceModel().modified(); }},
        // Save As, like Save, asks for a name only while none has been chosen.
        {LogCommand::SaveAs, "Save &As...", QKeySequence(), [](TraceListBox& list) { list.saveToFile(true); },
         [](const TraceListBox& list) { return !list.isEmpty(); }},
    }};
    return table;
}

} // namespace

CLogWindowView::CLogWindowView(QWidget* parent)
    : QWidget(parent), list_(new TraceListBox(this)), firstButton_(makeButton("<<", 23)),
      previousButton_(makeButton("<", 23)), nextButton_(makeButton(">", 23)),
      lastButton_(makeButton(">>", 23)), addNoteButton_(makeButton("Add Note", 50)),
      saveToFileBox_(new QCheckBox(QStringLiteral("Save to File"), this))
{
    // The actions must exist before updateButtons(), which dereferences the action of every table
    // row. The buttons are made in the initializer list already, which works because makeButton()
    // uses only the finished QWidget base and no other member.
    layOut();
    createActions();
    connectButtons();
    updateButtons();
}

QPushButton* CLogWindowView::makeButton(const char* caption, int widthUnits)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setAccessibleName(QString::fromLatin1(caption));
    button->setFixedSize(DialogUnits::toPixels(*this, widthUnits, 14));
    // Reached by Tab but not focused by a click, so clicking a navigation button leaves the focus
    // where it was, for instance in the list, whose keys and shortcuts go on working.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void CLogWindowView::layOut()
{
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, DialogUnits::toPixelsY(*this, 1), 0, 0);
    buttons->setSpacing(DialogUnits::toPixelsX(*this, 1));
    for (QPushButton* button : {firstButton_, previousButton_, nextButton_, lastButton_})
        buttons->addWidget(button);
    buttons->addSpacing(DialogUnits::toPixelsX(*this, 20));
    buttons->addWidget(addNoteButton_);
    buttons->addSpacing(DialogUnits::toPixelsX(*this, 6));
    buttons->addWidget(saveToFileBox_);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DialogUnits::toPixelsY(*this, 1));
    layout->addLayout(buttons);
    layout->addWidget(list_, 1);
}

void CLogWindowView::createActions()
{
    for (const CommandRow& row : commandTable()) {
        auto* action = new QAction(QString::fromLatin1(row.caption), this);
        action->setShortcut(row.shortcut);
        // The shortcut fires only while the panel or one of its children has the focus, so the
        // same keys stay free for other widgets of the window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, run = row.run] {
            run(*list_);
            updateButtons();
        });
        addAction(action);
        // The context menu policy set below shows the list's own actions, so each action is added
        // to the list as well as to the panel.
        list_->addAction(action);
        actions_[static_cast<std::size_t>(row.command)] = action;
    }
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CLogWindowView::connectButtons()
{
    const std::array<std::pair<QPushButton*, std::function<void(TraceListBox&)>>, 4> navigation{{
        {firstButton_, [](TraceListBox& list) { list.first(); }},
        {previousButton_, [](TraceListBox& list) { list.goToError(TraceListBox::Direction::Backward); }},
        {nextButton_, [](TraceListBox& list) { list.goToError(TraceListBox::Direction::Forward); }},
        {lastButton_, [](TraceListBox& list) { list.last(); }},
    }};
    for (const auto& [button, command] : navigation) {
        // The table is local and gone when a click arrives, so the command is copied into the
        // handler instead of being captured by reference.
        connect(button, &QPushButton::clicked, this, [this, command = command] {
            command(*list_);
            updateButtons();
        });
    }
    connect(addNoteButton_, &QPushButton::clicked, this, &CLogWindowView::addNote);
    // The state change, not the click: accessibility clients toggle the box without clicking.
    connect(saveToFileBox_, &QCheckBox::toggled, this, &CLogWindowView::saveToFileToggled);
    connect(list_, &TraceListBox::changed, this, &CLogWindowView::scheduleButtonUpdate);
}

QAction* CLogWindowView::action(LogCommand command) const
{
    return actions_[static_cast<std::size_t>(command)];
}

void CLogWindowView::updateButtons()
{
    // Cleared before the list is read, so a change signalled from here on can queue another
    // update. After a direct call an update queued earlier still runs, which merely repeats the
    // same settings.
    buttonUpdatePending_ = false;
    firstButton_->setEnabled(list_->canFirst());
    previousButton_->setEnabled(list_->canGoToError(TraceListBox::Direction::Backward));
    nextButton_->setEnabled(list_->canGoToError(TraceListBox::Direction::Forward));
    lastButton_->setEnabled(list_->canLast());
    // Emits toggled only when the state differs, which leads into saveToFileToggled() and its
    // early return.
    saveToFileBox_->setChecked(list_->savingToFile());
    for (const CommandRow& row : commandTable())
        action(row.command)->setEnabled(row.enabled(*list_));
}

// A burst of adds changes the list many times; the buttons are brought up to date once, after
// the list settled its scrolling.
void CLogWindowView::scheduleButtonUpdate()
{
    // If one event handler causes 50 changes, the first queues an update and the other 49 return
    // here.
    if (buttonUpdatePending_)
        return;
    buttonUpdatePending_ = true;
    // Runs once control is back in the event loop. With the panel as context object, the call is
    // dropped if the panel is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { updateButtons(); }, Qt::QueuedConnection);
}

void CLogWindowView::addNote()
{
    CAddNoteDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Trimmed before the test for empty, so a note of nothing but blanks is not added.
    const std::string text = CAddNoteDlg::trimRight(dialog.text());
    if (!text.empty())
        list_->add(std::make_unique<TraceNote>(-1, text));
    updateButtons();
}

// Also runs when updateButtons() shows the list's state, which then matches: nothing to do.
void CLogWindowView::saveToFileToggled(bool checked)
{
    if (checked == list_->savingToFile())
        return;
    // When saving cannot be switched on, unchecking the box enters this method again with false,
    // which equals the list's state and returns at once. When it cannot be switched off, the box
    // is unchecked already and updateButtons() checks it again from the list.
    if (!list_->setSavingToFile(checked))
        saveToFileBox_->setChecked(false);
    updateButtons();
}
