// Decoding speed of one audio frame (two blocks decoded and resampled to 400 samples), and
// the same blocks through libavcodec's IMA ADPCM decoder for comparison.
#include "audio/adpcm.h"
#include "audio/adpcm_encoder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#ifdef KESTROVIN_HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#endif

using namespace kestrovin::adpcm;

namespace {

using Frame = std::array<std::uint8_t, kFrameBytes>;

constexpr std::size_t kFrameCount = 64; // varied data, still well inside L1/L2
constexpr double kRate = 10000;

// Speech-like test audio: a few drifting tones with noise, encoded frame after frame.
const std::vector<Frame> &testFrames()
{
    // Built once on first use and shared by every benchmark, libavcodec's packets included, so
    // both decoders see the same audio.
    static const std::vector<Frame> frames = [] {
        // A fixed seed gives the same frames on every run.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> unit(-1, 1);
        AdpcmEncoder encoder;
        std::vector<Frame> out;
        std::array<std::int16_t, kDecodedPerFrame> samples{};
        for (std::size_t f = 0; f < kFrameCount; ++f) {
            for (std::size_t n = 0; n < samples.size(); ++n) {
                // Time keeps running across frames, so the tones continue without a jump where one
                // frame meets the next.
                const double t = static_cast<double>(f * samples.size() + n) / kRate;
                const double v = 6000 * std::sin(2 * std::numbers::pi * 220 * t) +
                                 3000 * std::sin(2 * std::numbers::pi * 1330 * t) + 800 * unit(rng);
                // The three terms add up to at most 9,800 in magnitude, well inside int16.
                samples[n] = static_cast<std::int16_t>(std::lround(v));
            }
            out.push_back(buildAudioFrame(0x40, 0, samples, encoder));
        }
        return out;
    }();
    return frames;
}

void BM_DecodeFrame(benchmark::State &state)
{
    const auto &frames = testFrames();
    std::array<std::int16_t, kOutputPerFrame> out{};
    std::size_t i = 0;
    for (auto _ : state) {
        // DoNotOptimize and ClobberMemory keep the decode and its writes to out from being removed
        // as unused work.
        benchmark::DoNotOptimize(decodeFrame(frames[i], out));
        benchmark::ClobberMemory();
        // Cycles through all 64 frames, so successive iterations decode different data.
        i = (i + 1) % frames.size();
    }
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
    // elapsed time; kInvert turns that rate into seconds per frame here, and seconds per decoded
    // sample below.
    state.counters["s_per_frame"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["s_per_sample"] =
        benchmark::Counter(kDecodedPerFrame, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeFrame);

#ifdef KESTROVIN_HAVE_LIBAVCODEC

// libavcodec wants standard IMA WAV blocks: a 4-byte header and code bytes for 8n + 1
// samples, so each block's 125 code bytes are padded to 128. It takes one block a packet.
constexpr int kImaCodeBytes = 128;
// 132 bytes: the 4-byte header plus the padded code bytes.
constexpr int kImaBlockAlign = 4 + kImaCodeBytes;
// One sample in the header plus two per code byte: 257 per block, 514 per audio frame.
constexpr int kImaSamplesPerBlock = 2 * kImaCodeBytes + 1;

class LavcDecoder
{
public:
    LavcDecoder()
    {
        // A missing decoder or context throws before any field is set.
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_WAV);
        m_ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!m_ctx) {
            throw std::runtime_error("no IMA ADPCM decoder in libavcodec");
        }
        m_ctx->sample_rate = static_cast<int>(kRate);
        // Mono, to match the one-channel blocks built below.
        av_channel_layout_default(&m_ctx->ch_layout, 1);
        m_ctx->block_align = kImaBlockAlign;
        m_ctx->bits_per_coded_sample = 4;
        if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
            throw std::runtime_error("cannot open libavcodec's IMA ADPCM decoder");
        }
        m_frame = av_frame_alloc();
        // Each audio frame becomes two packets in block order, so packets 2i and 2i + 1 belong to
        // frame i.
        for (const Frame &f : testFrames()) {
            for (std::size_t off : {kFrameBlockAOffset, kFrameBlockBOffset}) {
                AVPacket *pkt = av_packet_alloc();
                av_new_packet(pkt, kImaBlockAlign);
                std::uint8_t *p = pkt->data;
                const std::uint8_t *b = f.data() + off;
                // The block's first two bytes are read little-endian, reduced by kSilence and
                // wrapped to 16 bits to form the IMA header's predictor; b[2] fills the step-index
                // byte and the reserved byte is zero.
                const auto predictor = static_cast<std::uint16_t>((b[0] | (b[1] << 8)) - kSilence);
                *p++ = static_cast<std::uint8_t>(predictor);
                *p++ = static_cast<std::uint8_t>(predictor >> 8);
                *p++ = b[2];
                *p++ = 0;
                // The code bytes are copied after the header, then the rest up to kImaCodeBytes is
                // zeroed.
                std::copy(b + kCodeBytesOffset, b + kBlockBytes, p);
                std::fill(p + (kBlockBytes - kCodeBytesOffset), p + kImaCodeBytes, 0);
                m_packets.push_back(pkt);
            }
        }
    }
    // Frees each packet, then the frame and the context that the constructor allocated.
    ~LavcDecoder()
    {
        for (AVPacket *pkt : m_packets) {
            av_packet_free(&pkt);
        }
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
    }
    LavcDecoder(const LavcDecoder &) = delete;
    LavcDecoder &operator=(const LavcDecoder &) = delete;

    // Decodes both blocks of audio frame i; returns the samples they gave.
    int decodeFrame(std::size_t i)
    {
        // Send and receive alternate one packet at a time. Any error returns 0, which
        // BM_LibavcodecFrame's first check reports as a skip.
        int samples = 0;
        for (std::size_t k = 2 * i; k < 2 * i + 2; ++k) {
            if (avcodec_send_packet(m_ctx, m_packets[k]) < 0 ||
                avcodec_receive_frame(m_ctx, m_frame) < 0) {
                return 0;
            }
            samples += m_frame->nb_samples;
        }
        return samples;
    }

    // Two packets per frame, so this equals the number of test frames.
    std::size_t frameCount() const { return m_packets.size() / 2; }

private:
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    std::vector<AVPacket *> m_packets;
};

void BM_LibavcodecFrame(benchmark::State &state)
{
    LavcDecoder lavc;
    // Confirms that the padding yields the full 257 samples per block before any time is measured.
    if (lavc.decodeFrame(0) != 2 * kImaSamplesPerBlock) {
        state.SkipWithError("libavcodec decoded an unexpected number of samples");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lavc.decodeFrame(i));
        i = (i + 1) % lavc.frameCount();
    }
    state.counters["s_per_frame"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["s_per_sample"] =
        benchmark::Counter(2 * kImaSamplesPerBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibavcodecFrame);

// Both decoders in turn within one run, so the ratio is not skewed by a change of machine
// load between two separate benchmarks. speedup = libavcodec's time per sample / ours.
void BM_SideBySide(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    // Each iteration runs 200 passes over all test frames for each decoder.
    constexpr int kRounds = 200;
    LavcDecoder lavc;
    const auto &frames = testFrames();
    std::array<std::int16_t, kOutputPerFrame> out{};
    double oursNs = 0;
    double lavcNs = 0;
    std::int64_t oursSamples = 0;
    std::int64_t lavcSamples = 0;
    for (auto _ : state) {
        // t0 to t1 covers only our decoder and t1 to t2 only libavcodec, both inside the same
        // iteration.
        const auto t0 = Clock::now();
        for (int r = 0; r < kRounds; ++r) {
            for (const Frame &f : frames) {
                benchmark::DoNotOptimize(decodeFrame(f, out));
                benchmark::ClobberMemory();
            }
        }
        const auto t1 = Clock::now();
        for (int r = 0; r < kRounds; ++r) {
            for (std::size_t i = 0; i < lavc.frameCount(); ++i) {
                // libavcodec's count comes from what it actually returned; ours, below, assumes
                // kDecodedPerFrame samples per frame.
                lavcSamples += lavc.decodeFrame(i);
            }
        }
        const auto t2 = Clock::now();
        oursSamples += static_cast<std::int64_t>(kRounds * frames.size() * kDecodedPerFrame);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        lavcNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // frameCount comes from our samples and also divides libavcodec's time; that holds because
    // lavc.frameCount() equals frames.size().
    const double frameCount = static_cast<double>(oursSamples) / kDecodedPerFrame;
    state.counters["ours_ns_per_sample"] = oursNs / static_cast<double>(oursSamples);
    state.counters["lavc_ns_per_sample"] = lavcNs / static_cast<double>(lavcSamples);
    state.counters["ours_us_per_frame"] = oursNs / frameCount / 1000;
    state.counters["lavc_us_per_frame"] = lavcNs / frameCount / 1000;
    // A value above 1 means ours takes less time per sample: 4 ns against 2 ns gives 2.
    state.counters["speedup_per_sample"] =
        (lavcNs / static_cast<double>(lavcSamples)) / (oursNs / static_cast<double>(oursSamples));
}
// Milliseconds, since one iteration covers 200 passes per decoder.
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
