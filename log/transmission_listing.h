#pragma once

#include "audio/audio_export.h"
#include "log/log_reader.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The shift log from the command line: transmissions as JSON Lines, and their audio exported
// into one file.
namespace kestrovin::shiftlog {

// "2026-05-28T14:32:07.250Z".
std::string isoUtc(std::int64_t utcMs);

// One line: start, end, duration_ms, units, names, file, first_sample, samples (the first
// slice of its audio), and slices (all of them, for a transmission across a roll-over).
std::string jsonLine(const LoggedTransmission &t, const std::vector<AudioSliceFile> &slices,
                     const UnitNames &names);

// Prints the folder's transmissions that pass the filter, oldest first. Returns the exit
// status: 0, or 1 with one line on `err` saying why there is nothing to list.
int printTransmissions(const QString &folder, const TransmissionFilter &filter,
                       const UnitNames &names, std::FILE *out, std::FILE *err);

// The audio exporter's shape: writes the slices in order into outPath (the format by its
// suffix) and returns an empty string, or a message for the user.
using ExportSlice = audio_export::Slice;
using ExportTags = audio_export::Tags;
using AudioExporter = std::function<std::string(const std::vector<ExportSlice> &,
                                                const std::string &outPath, const ExportTags &)>;

// Writes the audio of the transmissions that pass the filter, oldest first, into one file,
// tagged with their units' numbers and names and the first start. Exit status as above.
int exportTransmissions(const QString &folder, const TransmissionFilter &filter,
                        const UnitNames &names, const std::string &outPath,
                        const AudioExporter &exporter, std::FILE *err);

} // namespace kestrovin::shiftlog
