#include "app/audio_export_link.h"

namespace kestrovin {

// This build has no audio exporter linked in: the call is the one place that hands the
// slices on to it.
std::string exportAudioFile(const std::vector<shiftlog::ExportSlice> &, const std::string &,
                            const shiftlog::ExportTags &)
{
    return "this build of the viewer cannot export audio";
}

} // namespace kestrovin
