#pragma once

#include "audio/clip_player.h"

#include <QObject>
#include <QString>

class QTimer;

namespace kestrovin {

// Plays recorded stretches from the window's thread: a timer ticks the clip player while a
// clip plays, so the window's events go on between two refills of the sound output.
class ClipPlayback : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 20;

    ClipPlayback(WavePlatform &platform, AudioFocus &focus, QObject *parent = nullptr);

    // False, with the reason in `message`, when the stretches cannot be read.
    bool play(std::vector<audio_export::Slice> slices, QString &message);
    // A sound held in memory (8 kHz mono), such as an alert's chime.
    void playSamples(std::vector<std::int16_t> samples);
    void stop() { m_player.stop(); }
    bool isPlaying() const { return m_player.isPlaying(); }
    ClipPlayer &player() { return m_player; }

signals:
    // The clip played to its end, was stopped, or failed (then `message` says why).
    void finished(kestrovin::ClipPlayer::End end, const QString &message);

private:
    ClipPlayer::Finished whenFinished();

    ClipPlayer m_player;
    QTimer *m_timer;
};

} // namespace kestrovin
