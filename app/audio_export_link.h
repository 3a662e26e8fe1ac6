#pragma once

#include "log/transmission_listing.h"

namespace kestrovin {

// The audio exporter that --export writes through (WAV, FLAC or Ogg Opus by the suffix).
// Returns an empty string on success, otherwise a message for the user.
std::string exportAudioFile(const std::vector<shiftlog::ExportSlice> &slices,
                            const std::string &outPath, const shiftlog::ExportTags &tags);

} // namespace kestrovin
