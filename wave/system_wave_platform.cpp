/*
 * Builds the platform the wave engine uses. Output goes to ALSA's default PCM through
 * AlsaWaveOutput, and conversion goes to IdentityConverter. One shared error cell collects the
 * system error that lastError() returns.
 */
#include "wave/alsa_wave_output.h"
#include "wave/identity_converter.h"
#include "wave/wave_platform.h"

#include <alsa/asoundlib.h>

namespace kestrovin {

namespace {

constexpr char kDefaultPcm[] = "default";

// ALSA prints its own diagnostics to stderr; the wave engine reports failures itself.
void silentAlsaErrors(const char *, int, const char *, int, const char *, ...) {}

class SystemWavePlatform final : public WavePlatform
{
public:
    // The handler is set for the whole ALSA library when the platform is built.
    SystemWavePlatform() { snd_lib_error_set_handler(silentAlsaErrors); }

    MmResult openOutput(const WaveFormat &format, std::unique_ptr<WaveOutput> &device) override
    {
        return AlsaWaveOutput::open(kDefaultPcm, format, device, m_lastError);
    }

    MmResult openConverter(const WaveFormat &source, const WaveFormat &destination,
                           std::unique_ptr<WaveConverter> &converter) override
    {
        // IdentityConverter never writes the cell, so opening a converter zeroes it here.
        m_lastError->store(0);
        converter.reset();
        const MmResult rc = IdentityConverter::check(source, destination);
        if (rc == mm::kNoError)
            converter = std::make_unique<IdentityConverter>();
        return rc;
    }

    std::int32_t lastError() const override { return m_lastError->load(); }

private:
    // Each opened device keeps a copy of this pointer, so errors from its later calls reach
    // lastError().
    AlsaWaveOutput::ErrorCell m_lastError = std::make_shared<std::atomic<std::int32_t>>(0);
};

} // namespace

std::unique_ptr<WavePlatform> makeSystemWavePlatform()
{
    return std::make_unique<SystemWavePlatform>();
}

} // namespace kestrovin
