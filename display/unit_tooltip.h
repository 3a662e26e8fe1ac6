#pragma once

#include "display/unit_details.h"

#include <QObject>

#include <functional>

namespace kestrovin {

class PictureBox;

// Shows, while the pointer rests on the map box, a tooltip with the details of every unit
// whose marker lies under it. It only watches the box's events: the box and the window stay
// as they are. `units` is asked at each hover, so the text is always current.
class UnitTooltip : public QObject
{
    Q_OBJECT
public:
    using Source = std::function<details::UnitsOnMap()>;

    UnitTooltip(PictureBox *mapBox, Source units);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PictureBox *m_mapBox;
    Source m_units;
};

} // namespace kestrovin
