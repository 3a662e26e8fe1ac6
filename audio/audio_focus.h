#pragma once

#include <functional>

namespace kestrovin {

// Who may play through the sound output: live listening, unless a clip has taken the focus.
// Taking it mutes live listening (what it had queued is dropped, as the sound indicator's mute
// does); a clip opens its own output only once live listening's output and any other clip's
// have closed, so that at most one output is open at a time. Several clips (a recording, an
// alert's chime) may hold the focus at once; live listening plays again once the last lets it
// go. Qt-free; the window's thread makes every call.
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

    // Once per clip: taken as it starts, released as it ends.
    void takeForClip();
    void releaseFromClip();
    bool clipHolds() const { return m_clipHolders > 0; }
    bool liveOutputOpen() const { return m_live.outputOpen && m_live.outputOpen(); }

    // A clip's output, from its opening to its closing.
    void clipOutputOpened() { ++m_clipOutputs; }
    void clipOutputClosed() { --m_clipOutputs; }
    // Whether a clip must wait before it opens its output.
    bool outputBusy() const { return m_clipOutputs > 0 || liveOutputOpen(); }

private:
    Live m_live;
    int m_clipHolders = 0;
    int m_clipOutputs = 0;
};

} // namespace kestrovin
