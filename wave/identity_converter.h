#pragma once

#include "wave/wave_platform.h"

namespace kestrovin {

// A converter between two identical PCM formats: conversion is a plain copy. The header
// rules are kept (convert needs a prepared header) so that callers are held to them.
class IdentityConverter : public WaveConverter
{
public:
    // Returns kConverterNotPossible unless the two formats are the same PCM format.
    static MmResult check(const WaveFormat &source, const WaveFormat &destination);

    MmResult size(std::uint32_t sourceBytes, std::uint32_t &destinationBytes) override;
    MmResult prepareHeader(ConverterHeader &header) override;
    MmResult convert(ConverterHeader &header, std::uint32_t flags) override;
    MmResult unprepareHeader(ConverterHeader &header) override;
    MmResult close() override;
};

} // namespace kestrovin
