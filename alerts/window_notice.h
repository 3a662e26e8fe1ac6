#pragma once

#include "alerts/notifier.h"

#include <QLabel>
#include <QStringList>

class QTimer;

namespace kestrovin::alerts {

// Notifications shown inside the window when the desktop cannot show them: a strip over the
// top of the map with the latest few, which goes after a while or on a click. Every one also
// goes to the log output (category kestrovin.alerts). Nothing here waits for the user.
class WindowNotice : public QLabel, public Notifier
{
    Q_OBJECT
public:
    static constexpr int kShownMs = 15'000;
    static constexpr int kLinesShown = 3;

    // `width` is the strip's width in pixels; it sits at the parent's top-left corner.
    WindowNotice(QWidget *parent, int width);

    void notify(const Notification &notification) override;
    const QStringList &lines() const { return m_lines; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_lines;
    QTimer *m_hide;
};

} // namespace kestrovin::alerts
