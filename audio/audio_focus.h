#pragma once

#include <functional>

namespace kestrovin {

// Who may play through the sound output: live listening, unless a clip has taken the focus.
// Taking it mutes live listening (what it had queued is dropped, as the sound indicator's mute
// does); a clip opens its own output only once live listening's output has closed, so that at
// most one output is open at a time. Releasing it lets live listening play again. Qt-free; the
// window's thread makes every call.
class AudioFocus
{
public:
    struct Live
    {
        std::function<void(bool muted)> setMuted;
        std::function<bool()> outputOpen; // live listening holds the sound output now
    };

    // The window's live listening; without one a clip may always play.
    void setLive(Live live) { m_live = std::move(live); }

    void takeForClip();
    void releaseFromClip();
    bool clipHolds() const { return m_clipHolds; }
    bool liveOutputOpen() const { return m_live.outputOpen && m_live.outputOpen(); }

private:
    Live m_live;
    bool m_clipHolds = false;
};

} // namespace kestrovin
