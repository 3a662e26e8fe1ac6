/*
 * Gives a map box hover tooltips, keyboard stepping and a screen-reader view of its units.
 * UnitTooltip filters the box's events: tooltip events hit-test the pointer against the markers,
 * and arrow keys move the selection through unitsShown, show that unit's details at its marker and
 * send an accessibility focus event. The factory, installed once, makes a MapAccessible for a
 * PictureBox that has a UnitTooltip child. That list hands out one UnitAccessible per unit index,
 * created on demand and kept for its own lifetime. Each item reads the unit's details afresh
 * through UnitTooltip::units on every query.
 */
#include "display/unit_tooltip.h"

#include "display/picture_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include <algorithm>
#include <array>

namespace kestrovin {
namespace {

QString describe(const details::UnitSummary &summary)
{
    return QString::fromStdString(summary.state + ", " + summary.position);
}

class MapAccessible;

// One unit on the map. It goes by its unit index, so that it stays the same unit while other
// units come and go; it is invalid while its unit has no marker.
class UnitAccessible : public QAccessibleInterface
{
public:
    UnitAccessible(MapAccessible *map, int unit) : m_map(map), m_unit(unit) {}

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    MapAccessible *m_map;
    int m_unit;
};

// The map box: a list of the units on it.
class MapAccessible : public QAccessibleWidget
{
public:
    MapAccessible(PictureBox *mapBox, UnitTooltip *units)
        : QAccessibleWidget(mapBox, QAccessible::List), m_units(units)
    {
    }
    // Items registered with QAccessible are deleted through it by their unique id, not directly.
    ~MapAccessible() override
    {
        for (UnitAccessible *item : m_items) {
            if (item)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
        }
    }

    UnitTooltip *units() const { return m_units; }
    QWidget *box() const { return widget(); }

    // The children are the shown units in ascending order, so a child's index shifts as units
    // appear and disappear, while its item stays tied to its unit.
    int childCount() const override { return int(m_units->unitsShown().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const std::vector<int> shown = m_units->unitsShown();
        if (index < 0 || index >= int(shown.size()))
            return nullptr;
        return itemFor(shown[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const std::vector<int> shown = m_units->unitsShown();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Compares the cached item of each shown unit, so the item of a unit that is not shown
            // now gets -1.
            if (m_items[std::size_t(shown[i])] == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // A linear scan in list order returns the first item whose marker rectangle holds the
        // point; both are in screen coordinates, since rect maps to global.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *item = child(i);
            if (item && item->rect().contains(x, y))
                return item;
        }
        return nullptr;
    }

private:
    UnitAccessible *itemFor(int unit) const
    {
        // A reference into the mutable cache lets a const query create and keep the item, which is
        // then registered with QAccessible.
        UnitAccessible *&item = m_items[std::size_t(unit)];
        if (!item) {
            item = new UnitAccessible(const_cast<MapAccessible *>(this), unit);
            QAccessible::registerAccessibleInterface(item);
        }
        return item;
    }

    UnitTooltip *m_units;
    // One slot per possible unit, null until that unit's item is first asked for.
    mutable std::array<UnitAccessible *, UnitNames::kCount> m_items{};
};

bool UnitAccessible::isValid() const
{
    // An item is valid only while the box's interface is valid and its unit has a summary.
    return m_map->isValid() && details::unitSummary(m_map->units()->units(), m_unit).has_value();
}

QWindow *UnitAccessible::window() const
{
    return m_map->window();
}

QAccessibleInterface *UnitAccessible::parent() const
{
    return m_map;
}

QString UnitAccessible::text(QAccessible::Text t) const
{
    const auto summary = details::unitSummary(m_map->units()->units(), m_unit);
    if (!summary)
        return {};
    switch (t) {
    case QAccessible::Name:
        return QString::fromStdString(summary->label);
    case QAccessible::Description:
        return describe(*summary);
    default:
        return {};
    }
}

QRect UnitAccessible::rect() const
{
    const auto summary = details::unitSummary(m_map->units()->units(), m_unit);
    if (!summary)
        return {};
    const QWidget *box = m_map->box();
    // The same reach unitsAt uses, taken around the marker centre shifted into the contents
    // rectangle and then mapped to the screen.
    const double reach = details::kMarkerRadiusUnits * m_map->units()->units().pixelsPerUnitX +
                         details::kMarkerHalfPenPixels;
    const QPointF centre =
        QPointF(summary->xPixels, summary->yPixels) + box->contentsRect().topLeft();
    const QRectF marker(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
    return QRect(box->mapToGlobal(marker.topLeft().toPoint()), marker.size().toSize());
}

QAccessible::State UnitAccessible::state() const
{
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    // The keyboard selection doubles as the accessible selection; focus is reported only while the
    // box itself has the keyboard focus.
    const bool selected = m_map->units()->selectedUnit() == m_unit;
    state.selected = selected;
    state.focused = selected && m_map->box()->hasFocus();
    return state;
}

QAccessibleInterface *mapFactory(const QString &, QObject *object)
{
    // Asked for every object: only a PictureBox with a direct UnitTooltip child gets the list
    // interface, and returning null leaves the other objects to Qt's other factories.
    auto *box = qobject_cast<PictureBox *>(object);
    if (!box)
        return nullptr;
    auto *units = box->findChild<UnitTooltip *>(QString(), Qt::FindDirectChildrenOnly);
    return units ? new MapAccessible(box, units) : nullptr;
}

} // namespace

void installMapAccessibility()
{
    // A function-local flag keeps the factory from being installed twice when several tooltips are
    // made.
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(&mapFactory);
    installed = true;
}

UnitTooltip::UnitTooltip(PictureBox *mapBox, Source units)
    : QObject(mapBox), m_mapBox(mapBox), m_units(std::move(units))
{
    installMapAccessibility();
    // Naming the box made it an interface of a plain widget already: drop that, so that the
    // next query makes the map's.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(m_mapBox))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // Filtering the box's events lets the key and tooltip handling run before the box's own
    // handlers.
    m_mapBox->installEventFilter(this);
}

details::UnitsOnMap UnitTooltip::units() const
{
    // Markers are only on the map while its drawing layer holds them.
    if (m_mapBox->shapeCount() == 0)
        return {};
    return m_units();
}

std::vector<int> UnitTooltip::unitsShown() const
{
    return details::unitsOnMap(units());
}

void UnitTooltip::stepUnit(int direction)
{
    const std::vector<int> shown = unitsShown();
    // With nothing shown, the selection is cleared and any tooltip is hidden.
    if (shown.empty()) {
        m_selected = -1;
        QToolTip::hideText();
        return;
    }
    auto at = std::find(shown.begin(), shown.end(), m_selected);
    // A selection that is not among the shown units starts at the first unit going forwards, or at
    // the last going backwards.
    std::ptrdiff_t index = 0;
    // Adding the size before the modulo keeps the index from going negative: at the first of 5
    // units, -1 gives (0 - 1 + 5) % 5 = 4, the last.
    if (at != shown.end())
        index = ((at - shown.begin()) + direction + std::ptrdiff_t(shown.size())) %
                std::ptrdiff_t(shown.size());
    else if (direction < 0)
        index = std::ptrdiff_t(shown.size()) - 1;
    m_selected = shown[std::size_t(index)];
    showSelected();

    // The focus event names the child by its list position, matching MapAccessible::child.
    QAccessibleEvent focus(m_mapBox, QAccessible::Focus);
    focus.setChild(int(index));
    QAccessible::updateAccessibility(&focus);
}

void UnitTooltip::showSelected()
{
    const details::UnitsOnMap current = units();
    // A selected unit that has lost its marker shows nothing, and any tooltip is left as it was.
    const auto summary = details::unitSummary(current, m_selected);
    if (!summary)
        return;
    // The tooltip is anchored at the marker centre, converted from client-area to widget and then
    // to screen coordinates.
    const QPoint at =
        (QPointF(summary->xPixels, summary->yPixels) + m_mapBox->contentsRect().topLeft())
            .toPoint();
    QToolTip::showText(m_mapBox->mapToGlobal(at),
                       QString::fromStdString(details::tooltipText(current, {m_selected})),
                       m_mapBox);
}

bool UnitTooltip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_mapBox)
        return false;
    // Arrow keys and Escape are consumed so the box never sees them; other keys pass through.
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            stepUnit(+1);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Left:
            stepUnit(-1);
            return true;
        case Qt::Key_Escape:
            QToolTip::hideText();
            return true;
        default:
            return false;
        }
    }
    // The tooltip is hidden on focus loss, but returning false still lets the box handle the
    // event.
    if (event->type() == QEvent::FocusOut) {
        QToolTip::hideText();
        return false;
    }
    if (event->type() != QEvent::ToolTip)
        return false;
    auto *help = static_cast<QHelpEvent *>(event);
    const details::UnitsOnMap current = units();
    // The pointer position is made relative to the contents rectangle, the coordinates unitsAt
    // expects.
    const QPointF at = help->pos() - m_mapBox->contentsRect().topLeft();
    const std::string text =
        details::tooltipText(current, details::unitsAt(current, at.x(), at.y()));
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), QString::fromStdString(text), m_mapBox);
    // Returning true keeps the box's own tooltip from appearing, even when no unit is hit.
    return true;
}

} // namespace kestrovin
