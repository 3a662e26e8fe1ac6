/*
 * Colours the server box and writes its tooltip from a ServerStatus. toolTipOf gives one line
 * about the name lookup and, when datagrams from other senders were dropped, a second line. show
 * sets the palette, tooltip and accessible description, and it raises the screen-reader alert only
 * when the box turns red, tracked by m_shownOffline.
 */
#include "display/server_box.h"

#include "display/picture_box.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPalette>

namespace kestrovin {
namespace {

constexpr std::uint32_t kServerBoxGreen = bgr(0, 255, 0);
constexpr std::uint32_t kServerBoxOffline = bgr(255, 0, 0); // the legend's "Offline"

// The texts belong to the main window, whose translations carry them.
QString toolTipOf(const ServerStatus &status)
{
    QStringList lines;
    const QString known = status.addresses.join(QStringLiteral(", "));
    // The cases, in order: known addresses that differ from the host text; addresses equal to it,
    // such as a single address typed as the host; a failed lookup; no result yet.
    if (!known.isEmpty() && known != status.host)
        lines << QCoreApplication::translate("kestrovin::MainForm", "Server %1 (%2)")
                     .arg(status.host, known);
    else if (!known.isEmpty())
        lines << QCoreApplication::translate("kestrovin::MainForm", "Server %1").arg(status.host);
    else if (status.lookupFailure)
        lines << QCoreApplication::translate("kestrovin::MainForm",
                                             "The server's name %1 cannot be looked up: %2")
                     .arg(status.host, *status.lookupFailure);
    else
        lines << QCoreApplication::translate("kestrovin::MainForm",
                                             "Looking up the server's name %1")
                     .arg(status.host);
    if (status.foreignDatagrams > 0) {
        const QString text = QCoreApplication::translate(
            "kestrovin::MainForm", "%1 datagrams from other senders ignored, the last from %2:%3");
        // The last colon is taken so that an IPv6 address, which has colons of its own, stays
        // whole: "::1:5000" splits into "::1" and "5000".
        const int colon = status.lastForeignSender.lastIndexOf(QLatin1Char(':'));
        lines << text.arg(status.foreignDatagrams)
                     .arg(status.lastForeignSender.left(colon))
                     .arg(status.lastForeignSender.mid(colon + 1));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void ServerBox::show(const ServerStatus &status)
{
    // The box is red only when the lookup failed and no address is known; a failure while
    // addresses are still known stays green.
    const bool offline = status.lookupFailure && status.addresses.isEmpty();
    QPalette palette = m_box->palette();
    const QColor background = colorFromBgr(offline ? kServerBoxOffline : kServerBoxGreen);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, background);
    // The name stays readable although the box is disabled.
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     offline ? QColor(255, 255, 255) : QColor(64, 64, 64));
    m_box->setPalette(palette);
    const QString text = toolTipOf(status);
    m_box->setToolTip(text);
    m_box->setAccessibleDescription(text);
    if (offline && !m_shownOffline) {
        QAccessibleEvent alert(m_box, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    m_shownOffline = offline;
}

} // namespace kestrovin
