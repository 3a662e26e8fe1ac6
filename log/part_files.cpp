/*
 * Lists the recording parts in a folder from their directory entries and file status. Each part is
 * marked in use when it has the current name or when its inode appears locked in /proc/locks. A
 * part's modification time decides whether it is past the retention. findPart first checks the
 * remembered path against the part's device and inode, and only then rescans the folder, so a part
 * that another viewer renamed is still found.
 */
#include "log/part_files.h"

#include "audio/recording_files.h"

#include <fstream>
#include <set>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>

namespace kestrovin::shiftlog {
namespace {

constexpr std::string_view kPartPrefix = "Wav8kHz";
constexpr std::string_view kPartSuffix = ".wav";

bool isPartName(std::string_view name)
{
    // Strictly longer than prefix and suffix together, so a name made of nothing but the prefix
    // and the suffix is not a part.
    return name.size() > kPartPrefix.size() + kPartSuffix.size() &&
           name.substr(0, kPartPrefix.size()) == kPartPrefix &&
           name.substr(name.size() - kPartSuffix.size()) == kPartSuffix;
}

// Inodes of every file some process holds a lock on ("... MAJ:MIN:INODE ..." in /proc/locks).
// The device is left out: a part whose inode is locked anywhere is not touched.
std::set<std::uint64_t> lockedInodes()
{
    std::set<std::uint64_t> inodes;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string field;
        // The first field with at least two colons and something after the last one, as in
        // 08:02:131074, gives the number after its last colon. A line adds at most one inode, even
        // when that number fails to parse.
        while (fields >> field) {
            const auto last = field.rfind(':');
            if (last == std::string::npos || field.find(':') == last || last + 1 >= field.size())
                continue;
            try {
                inodes.insert(std::stoull(field.substr(last + 1)));
            } catch (const std::exception &) {
            }
            break;
        }
    }
    return inodes;
}

} // namespace

std::vector<PartFile> recordingParts(const std::string &folder)
{
    std::vector<PartFile> parts;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return parts;
    const std::set<std::uint64_t> locked = lockedInodes();
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isPartName(name))
            continue;
        const std::string path = folder + "/" + name;
        struct stat st
        {
        };
        // lstat rather than stat, so a symbolic link is skipped, not followed.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        PartFile part;
        part.path = path;
        part.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        // Seconds and nanoseconds become milliseconds: 1700000000 s and 250000000 ns give
        // 1700000000250.
        part.lastAudioUtcMs = st.st_mtim.tv_sec * 1000LL + st.st_mtim.tv_nsec / 1'000'000;
        part.inUse = name == recording::kCurrentName || locked.count(st.st_ino) != 0;
        parts.push_back(part);
    }
    ::closedir(dir);
    return parts;
}

bool isExpired(const PartFile &part, std::int64_t nowUtcMs, int keepDays)
{
    if (part.inUse || keepDays <= 0)
        return false;
    // With keepDays 2 and now at 10 days in ms, the cut-off is 8 days. A part whose last audio
    // falls exactly on the cut-off stays.
    return part.lastAudioUtcMs < nowUtcMs - keepDays * kDayMs;
}

std::string findPart(const std::string &folder, const fleet::PartId &id,
                     const std::string &lastPath)
{
    struct stat st
    {
    };
    if (!lastPath.empty() && ::stat(lastPath.c_str(), &st) == 0 &&
        static_cast<std::uint64_t>(st.st_dev) == id.device &&
        static_cast<std::uint64_t>(st.st_ino) == id.inode)
        return lastPath;
    for (const PartFile &part : recordingParts(folder))
        if (part.id == id)
            return part.path;
    return {};
}

} // namespace kestrovin::shiftlog
