/*
 * Copies bytes unchanged between two equal PCM formats. check decides whether a converter may be
 * opened, and size reports the same byte count back. convert copies as much as both buffers allow,
 * but only on a header that prepareHeader has marked and unprepareHeader has not yet cleared.
 */
#include "wave/identity_converter.h"

#include <algorithm>
#include <cstring>

namespace kestrovin {

MmResult IdentityConverter::check(const WaveFormat &source, const WaveFormat &destination)
{
    const bool same = source.wFormatTag == destination.wFormatTag &&
                      source.nChannels == destination.nChannels &&
                      source.nSamplesPerSec == destination.nSamplesPerSec &&
                      source.wBitsPerSample == destination.wBitsPerSample &&
                      source.nBlockAlign == destination.nBlockAlign;
    // Equal formats are still rejected unless they are PCM.
    if (!same || source.wFormatTag != kFormatPcm)
        return mm::kConverterNotPossible;
    return mm::kNoError;
}

MmResult IdentityConverter::size(std::uint32_t sourceBytes, std::uint32_t &destinationBytes)
{
    destinationBytes = sourceBytes;
    return mm::kNoError;
}

MmResult IdentityConverter::prepareHeader(ConverterHeader &header)
{
    // Preparing an already prepared header gives kConverterBusy.
    if (header.fdwStatus.load() & kConverterHeaderPrepared)
        return mm::kConverterBusy;
    header.fdwStatus.fetch_or(kConverterHeaderPrepared);
    return mm::kNoError;
}

MmResult IdentityConverter::convert(ConverterHeader &header, std::uint32_t flags)
{
    (void)flags; // block alignment is moot for a copy of whole samples
    if (!(header.fdwStatus.load() & kConverterHeaderPrepared))
        return mm::kConverterUnprepared;
    // A null pointer is accepted only with a zero length.
    if ((header.cbSrcLength > 0 && header.pbSrc == nullptr) ||
        (header.cbDstLength > 0 && header.pbDst == nullptr))
        return mm::kInvalidParameter;
    // Copies the smaller length. For example, a 1000-byte source and a 600-byte destination copy
    // 600 bytes, and cbSrcLengthUsed of 600 tells the caller that 400 bytes remain.
    const std::uint32_t bytes = std::min(header.cbSrcLength, header.cbDstLength);
    if (bytes > 0)
        std::memcpy(header.pbDst, header.pbSrc, bytes);
    header.cbSrcLengthUsed = bytes;
    header.cbDstLengthUsed = bytes;
    return mm::kNoError;
}

MmResult IdentityConverter::unprepareHeader(ConverterHeader &header)
{
    // Unpreparing a header that is not prepared fails.
    if (!(header.fdwStatus.load() & kConverterHeaderPrepared))
        return mm::kConverterUnprepared;
    header.fdwStatus.fetch_and(~kConverterHeaderPrepared);
    return mm::kNoError;
}

MmResult IdentityConverter::close()
{
    // Holds nothing, so closing always succeeds.
    return mm::kNoError;
}

} // namespace kestrovin
