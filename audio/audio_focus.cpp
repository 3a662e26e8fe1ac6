#include "audio/audio_focus.h"

namespace kestrovin {

void AudioFocus::takeForClip()
{
    if (m_clipHolds)
        return;
    m_clipHolds = true;
    if (m_live.setMuted)
        m_live.setMuted(true);
}

void AudioFocus::releaseFromClip()
{
    if (!m_clipHolds)
        return;
    m_clipHolds = false;
    if (m_live.setMuted)
        m_live.setMuted(false);
}

} // namespace kestrovin
