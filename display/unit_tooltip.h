#pragma once

#include "display/unit_details.h"

#include <QObject>

#include <functional>

namespace kestrovin {

class PictureBox;

// Tells which units the map box shows: while the pointer rests on the box, a tooltip with the
// details of every unit whose marker lies under it; while the box has the keyboard focus, the
// arrow keys step from unit to unit and show the details of the one reached. It only watches
// the box's events: the box and the window stay as they are. `units` is asked each time, so
// the text is always current.
class UnitTooltip : public QObject
{
    Q_OBJECT
public:
    using Source = std::function<details::UnitsOnMap()>;

    UnitTooltip(PictureBox *mapBox, Source units);

    // The units as the map shows them now; none while its drawing layer holds no markers
    // (it is cleared on Disconnect until the next redraw).
    details::UnitsOnMap units() const;
    // Indices of the units with a marker on the map, in ascending order.
    std::vector<int> unitsShown() const;

    // The unit the keyboard has reached, or -1. Steps forwards (+1) or backwards (-1) through
    // the units shown, wrapping around, and tells a screen reader which unit has the focus.
    int selectedUnit() const { return m_selected; }
    void stepUnit(int direction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSelected();

    PictureBox *m_mapBox;
    Source m_units;
    int m_selected = -1;
};

// Lets a screen reader see the units on a map box that has a UnitTooltip: the box is a list
// with one item per unit on the map (its label as the name; state and position as the
// description). Installed once for the application.
void installMapAccessibility();

} // namespace kestrovin
