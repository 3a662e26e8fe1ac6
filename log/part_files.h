#pragma once

#include "base/fleet_events.h"

#include <cstdint>
#include <string>
#include <vector>

// The recording parts on disk: finding them after a rename, and which are old enough to go.
// Qt-free.
namespace kestrovin::shiftlog {

inline constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

struct PartFile
{
    std::string path;
    fleet::PartId id;
    std::int64_t lastAudioUtcMs = 0; // the recorder leaves a part's time at its last audio
    bool inUse = false;              // being written, by this viewer or another one
};

// The recording parts in a folder: regular files named as the recorder names them. The part
// under the current name, and every part another process holds a lock on, are in use.
std::vector<PartFile> recordingParts(const std::string &folder);

// Whether a part's audio is all older than keepDays before now. A part in use never is.
bool isExpired(const PartFile &part, std::int64_t nowUtcMs, int keepDays);

// Where a part is now: its last known path if that is still the file, otherwise the part in
// the folder with its device and inode (another viewer may have kept it under a new name).
// Empty when it is gone.
std::string findPart(const std::string &folder, const fleet::PartId &id,
                     const std::string &lastPath);

} // namespace kestrovin::shiftlog
