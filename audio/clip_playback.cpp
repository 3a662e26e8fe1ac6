/*
 * Drives a ClipPlayer from a 20 ms Qt timer. play and playSamples start both the player and the
 * timer, and the finish callback stops the timer and forwards the result as a signal.
 */
#include "audio/clip_playback.h"

#include <QTimer>

namespace kestrovin {

ClipPlayback::ClipPlayback(WavePlatform &platform, AudioFocus &focus, QObject *parent)
    : QObject(parent), m_player(platform, focus), m_timer(new QTimer(this))
{
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { m_player.tick(); });
}

bool ClipPlayback::play(std::vector<audio_export::Slice> slices, QString &message)
{
    std::string why;
    const bool started = m_player.play(std::move(slices), whenFinished(), why);
    if (!started) {
        message = QString::fromStdString(why);
        return false;
    }
    m_timer->start();
    return true;
}

void ClipPlayback::playSamples(std::vector<std::int16_t> samples)
{
    m_player.playSamples(std::move(samples), whenFinished());
    m_timer->start();
}

ClipPlayer::Finished ClipPlayback::whenFinished()
{
    // The player calls this last, once it is idle, so a slot connected to finished may start the
    // next clip.
    return [this](ClipPlayer::End end, const std::string &text) {
        m_timer->stop();
        emit finished(end, QString::fromStdString(text));
    };
}

} // namespace kestrovin
