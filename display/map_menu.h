#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace kestrovin {

// The menu a right click on the map opens. Each capability adds its own entries (the shift
// log, alerts, replay) and never needs to know of the others; the map box and the window's
// layout stay as they are. An entry's shortcut works anywhere in the window, menu open or not.
class MapMenu : public QObject
{
    Q_OBJECT
public:
    // `mapBox` is where the right click opens the menu; `window` carries the shortcuts.
    MapMenu(QWidget *mapBox, QWidget *window);

    // Entries appear in the order they are added.
    QAction *addEntry(const QString &text, std::function<void()> triggered,
                      const QKeySequence &shortcut = {});

    QMenu *menu() const { return m_menu; }

    // Opens the menu at a point of the map box (what a right click does).
    void popUpAt(const QPoint &mapPoint);

private:
    QWidget *m_mapBox;
    QWidget *m_window;
    QMenu *m_menu;
};

} // namespace kestrovin
