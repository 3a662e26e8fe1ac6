#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace kestrovin {

// Adds lines to what a widget's tooltip shows, below the widget's own tooltip text. The lines
// are asked for at each hover, so they are always current; the widget's toolTip() stays its
// own, for whoever sets it.
class ToolTipAddendum : public QObject
{
    Q_OBJECT
public:
    using Lines = std::function<QString()>;

    ToolTipAddendum(QWidget *widget, Lines lines);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    Lines m_lines;
};

} // namespace kestrovin
