#pragma once

#include <QDialog>
#include <QList>
#include <QString>

namespace kestrovin {

// One of the viewer's keyboard shortcuts, in the user's language.
struct KeyboardShortcut
{
    QString keys;
    QString action;
};

// Every keyboard shortcut of the viewer's windows, as the shortcuts dialog and the man page
// list them.
QList<KeyboardShortcut> keyboardShortcuts();

// Lists the keyboard shortcuts: opened with F1 and from the map's menu.
class KeyboardShortcutsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KeyboardShortcutsDialog(QWidget *parent = nullptr);
};

} // namespace kestrovin
