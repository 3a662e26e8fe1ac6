/*
 * Lists the viewer's keyboard shortcuts as translated pairs of key text and action, and shows them
 * in a two-column dialog. keyboardShortcuts builds a new list on each call. It names keys in the
 * desktop's native text and joins alternative keys through a translatable "%1 or %2". The dialog's
 * constructor reads that list once and adds one row per entry in list order. Closing runs through
 * the button box's rejected signal.
 */
#include "display/keyboard_shortcuts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrovin {
namespace {

// Keys as the desktop names them in the user's language ("Strg+Q").
QString keys(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

} // namespace

QList<KeyboardShortcut> keyboardShortcuts()
{
    // The joining pattern is translated once and reused for every pair; translators may reorder %1
    // and %2.
    const QString orText = KeyboardShortcutsDialog::tr("%1 or %2");
    // Entry order is row order in the dialog. Space, Return, Escape and Menu each appear twice
    // because they act differently in different windows; no entries are merged. Entries without a
    // single key sequence, such as the arrow keys and Alt plus a letter, are translated text.
    return {
        {orText.arg(keys(Qt::Key_Tab), keys(Qt::SHIFT | Qt::Key_Tab)),
         KeyboardShortcutsDialog::tr("Move to the next or the previous control")},
        {orText.arg(keys(Qt::Key_Space), keys(Qt::Key_Return)),
         KeyboardShortcutsDialog::tr("Press the control that has the focus: Connect or "
                                     "Disconnect, or mute and unmute live audio on the sound "
                                     "indicator")},
        {keys(Qt::CTRL | Qt::Key_M),
         KeyboardShortcutsDialog::tr("Mute or unmute live audio (with --listen)")},
        {KeyboardShortcutsDialog::tr("Arrow keys"),
         KeyboardShortcutsDialog::tr("On the map: step from unit to unit and show its details")},
        {keys(Qt::Key_Escape), KeyboardShortcutsDialog::tr("On the map: hide the unit's details")},
        {orText.arg(keys(Qt::SHIFT | Qt::Key_F10), keys(Qt::Key_Menu)),
         KeyboardShortcutsDialog::tr("On the map: open the map's menu")},
        {keys(Qt::CTRL | Qt::Key_L), KeyboardShortcutsDialog::tr("Open the shift log window")},
        {keys(Qt::Key_F1), KeyboardShortcutsDialog::tr("Show these keyboard shortcuts")},
        {keys(Qt::CTRL | Qt::Key_Q), KeyboardShortcutsDialog::tr("Close the viewer")},
        {keys(Qt::Key_Return),
         KeyboardShortcutsDialog::tr("In the shift log: play the current transmission")},
        {keys(Qt::Key_Space), KeyboardShortcutsDialog::tr("In the shift log's list: stop playing")},
        {KeyboardShortcutsDialog::tr("Alt+underlined letter"),
         KeyboardShortcutsDialog::tr("In the shift log: go to that filter or press that button")},
        {keys(Qt::Key_Menu),
         KeyboardShortcutsDialog::tr("In the shift log's list: name the units of the current "
                                     "transmission")},
        {keys(Qt::Key_Space), KeyboardShortcutsDialog::tr("In the replay: play or pause")},
        {orText.arg(keys(Qt::Key_Plus), keys(Qt::Key_Minus)),
         KeyboardShortcutsDialog::tr("In the replay: play faster or slower")},
        {orText.arg(keys(Qt::Key_N), keys(Qt::Key_P)),
         KeyboardShortcutsDialog::tr("In the replay: go to the start of the next or the "
                                     "previous transmission")},
        {orText.arg(keys(Qt::Key_Left), keys(Qt::Key_Right)),
         KeyboardShortcutsDialog::tr("On the replay's time line: move the playhead back or on "
                                     "by 5 seconds")},
        {orText.arg(keys(Qt::Key_Home), keys(Qt::Key_End)),
         KeyboardShortcutsDialog::tr("On the replay's time line: go to the start or the end of "
                                     "the log")},
        {orText.arg(keys(Qt::CTRL | Qt::Key_W), keys(Qt::Key_Escape)),
         KeyboardShortcutsDialog::tr("Close the replay window")},
    };
}

// The object names give the dialog and its list fixed identifiers that do not change with the
// translated title.
KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KeyboardShortcuts"));
    setWindowTitle(tr("Keyboard shortcuts"));

    auto *list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("ShortcutList"));
    list->setColumnCount(2);
    list->setHeaderLabels({tr("Keys"), tr("Action")});
    // The items are flat rows, so no root decoration column is drawn.
    list->setRootIsDecorated(false);
    list->setWordWrap(true);
    list->setAccessibleName(tr("Keyboard shortcuts"));
    list->setAccessibleDescription(tr("The keys of the viewer and what each one does"));
    // Each item is created with the list as its parent, which takes ownership, so no pointer is
    // kept.
    for (const KeyboardShortcut &shortcut : keyboardShortcuts())
        new QTreeWidgetItem(list, {shortcut.keys, shortcut.action});
    // The first column is sized only after all rows exist, so it fits the widest key text. The
    // action column then takes the rest of the width.
    list->resizeColumnToContents(0);
    list->header()->setStretchLastSection(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAccessibleDescription(tr("Closes this list"));
    // The Close button has the reject role, so pressing it, like Escape in a dialog, ends the
    // dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Only the starting size; after that the layout sizes the list and the buttons.
    resize(560, 300);
}

} // namespace kestrovin
