/*
 * Counts clip holders: only the first take mutes live listening, and only the last release unmutes
 * it.
 */
#include "audio/audio_focus.h"

namespace kestrovin {

void AudioFocus::takeForClip()
{
    if (++m_clipHolders > 1)
        return;
    if (m_live.setMuted)
        m_live.setMuted(true);
}

void AudioFocus::releaseFromClip()
{
    if (m_clipHolders == 0 || --m_clipHolders > 0)
        return;
    if (m_live.setMuted)
        m_live.setMuted(false);
}

} // namespace kestrovin
