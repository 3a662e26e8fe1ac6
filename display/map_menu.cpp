/*
 * Builds the map's right-click menu. The constructor routes the map box's context-menu requests to
 * popUpAt, which opens the menu under the cursor. addEntry appends actions, and those with a
 * shortcut are also attached to the window, so the key works while the menu is closed.
 */
#include "display/map_menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace kestrovin {

MapMenu::MapMenu(QWidget *mapBox, QWidget *window)
    : QObject(window), m_mapBox(mapBox), m_window(window), m_menu(new QMenu(window))
{
    m_menu->setObjectName(QStringLiteral("mapMenu"));
    m_menu->setAccessibleName(tr("Map menu"));
    // Without this policy the box never emits customContextMenuRequested, and a right click opens
    // nothing.
    m_mapBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_mapBox, &QWidget::customContextMenuRequested, this, &MapMenu::popUpAt);
}

QAction *MapMenu::addEntry(const QString &text, std::function<void()> triggered,
                           const QKeySequence &shortcut)
{
    QAction *action = m_menu->addAction(text);
    connect(action, &QAction::triggered, this, [triggered = std::move(triggered)] { triggered(); });
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // An action reacts to its shortcut only while a visible widget holds it.
        m_window->addAction(action);
    }
    return action;
}

void MapMenu::popUpAt(const QPoint &mapPoint)
{
    if (!m_menu->isEmpty())
        m_menu->popup(m_mapBox->mapToGlobal(mapPoint));
}

} // namespace kestrovin
