#include "display/unit_tooltip.h"

#include "display/picture_box.h"

#include <QHelpEvent>
#include <QToolTip>

namespace kestrovin {

UnitTooltip::UnitTooltip(PictureBox *mapBox, Source units)
    : QObject(mapBox), m_mapBox(mapBox), m_units(std::move(units))
{
    m_mapBox->installEventFilter(this);
}

bool UnitTooltip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_mapBox || event->type() != QEvent::ToolTip)
        return false;
    auto *help = static_cast<QHelpEvent *>(event);
    std::string text;
    // Markers are only on the map while its drawing layer holds them (it is cleared on
    // Disconnect until the next redraw).
    if (m_mapBox->shapeCount() > 0) {
        const details::UnitsOnMap units = m_units();
        const QPointF at = help->pos() - m_mapBox->contentsRect().topLeft();
        text = details::tooltipText(units, details::unitsAt(units, at.x(), at.y()));
    }
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), QString::fromStdString(text), m_mapBox);
    return true;
}

} // namespace kestrovin
