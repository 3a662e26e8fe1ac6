#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QLineEdit;

namespace kestrovin {

// What the server box tells about the link to the server.
struct ServerStatus
{
    QString host;                         // as the user gave it
    QStringList addresses;                // those it resolved to; empty while unknown
    std::optional<QString> lookupFailure; // the resolver's reason, until the name resolves
    std::uint64_t foreignDatagrams = 0;   // ignored because another sender sent them
    QString lastForeignSender;            // "address:port" of the latest of those
};

// The server box (Text1): green, or the legend's "Offline" red while the server's name cannot
// be looked up and no address is known for it; its tooltip and accessible description say why,
// and a box that turns red is announced to a screen reader.
class ServerBox
{
public:
    explicit ServerBox(QLineEdit *box) : m_box(box) {}
    void show(const ServerStatus &status);

private:
    QLineEdit *m_box;
    bool m_shownOffline = false;
};

} // namespace kestrovin
