// Importing a one-hour 48 kHz stereo WAV without transcription (decoded,
// mixed to mono, written as 30-second chunks of a session that is then
// published), beside the bound of decoding the same file into float PCM with
// libavformat and libavcodec directly. The target is at most 1.5 × the bound.
// The WAV (about 700 MB) is made once in a private temporary folder and
// removed when the program ends.

#include <benchmark/benchmark.h>
#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionImporter.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

constexpr int importRate = 48000;
// One hour at 48,000 frames a second is 172,800,000 frames; with two 16-bit channels that makes
// 691,200,000 bytes of samples. The decode bound checks its own count against this value.
constexpr std::int64_t importFrames = std::int64_t{3600} * importRate;

struct HourWAV {
    // Declared before the file path, whose initialiser uses it, so the order of these two members
    // matters.
    testsupport::TemporaryFolder folder;
    std::filesystem::path file = folder / "hour.wav";

    HourWAV() {
        SF_INFO info{};
        info.samplerate = importRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
        if (sound == nullptr) throw std::runtime_error(sf_strerror(nullptr));
        std::vector<short> second;
        // One second of a sawtooth, built once and written repeatedly. The left channel stays
        // within -10000 to 9999, and the right is its inverse at half size, so mixing the two does
        // not cancel to silence: frame 0 gives -10000 and 5000.
        for (int frame = 0; frame < importRate; ++frame) {
            const auto value = static_cast<short>((frame * 37) % 20000 - 10000);
            second.push_back(value);
            second.push_back(static_cast<short>(-value / 2));
        }
        // Writes the same second 3,600 times, so only 96,000 samples are held in memory. The
        // length comes out exact because the total is a whole multiple of the rate.
        for (std::int64_t done = 0; done < importFrames; done += importRate) {
            sf_writef_short(sound, second.data(), importRate);
        }
        // Closing completes the header's length fields, so it has to come before the file is read.
        sf_close(sound);
    }
};

const HourWAV& hourWAV() {
    // Built on the first call and shared by both benchmarks. Each calls this before its timing
    // loop, which keeps the writing of the WAV out of the figures.
    static const HourWAV wav;
    return wav;
}

void BM_SessionImportHourWAV(benchmark::State& state) {
    const HourWAV& wav = hourWAV();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration imports into an empty root. Holding it by pointer lets the folder be
        // deleted while the clock is paused.
        auto root = std::make_unique<testsupport::TemporaryFolder>();
        state.ResumeTiming();
        const SessionImportRequest request{.from = wav.file,
                                           .name = "Bench",
                                           .root = root->path() / "Sessions",
                                           .locale = "en-US",
                                           .progress = [](double) {},
                                           .workers = WorkerPool::current(),
                                           .env = SystemEnv::host()};
        const auto imported = SessionImporter::importSession(request, {});
        // The lease is given up before the folder holding the session is removed; the release
        // itself is timed.
        imported.lease->release();
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}
// Wall time is used because the import is handed a worker pool, and the default CPU time covers
// the main thread alone.
BENCHMARK(BM_SessionImportHourWAV)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The bound: the file decoded into interleaved float PCM, nothing written.
void BM_SessionImportHourWAVBoundDecode(benchmark::State& state) {
    const HourWAV& wav = hourWAV();
    for (auto _ : state) {
        AVFormatContext* container = nullptr;
        if (avformat_open_input(&container, wav.file.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(container, nullptr) < 0) {
            throw std::runtime_error("cannot open the WAV");
        }
        const AVCodec* codec = nullptr;
        const int stream = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, container->streams[stream]->codecpar);
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* decoded = av_frame_alloc();
        AVFrame* converted = av_frame_alloc();
        // Left unconfigured here: the first converted frame sets it up from the formats, rates and
        // layouts of its two frames.
        SwrContext* converter = swr_alloc();
        std::int64_t frames = 0;
        // Takes frames until the decoder wants more input or has reached its end; either result is
        // nonzero and stops the loop.
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, decoded) == 0) {
                // This also clears the format, rate and layout, so they are set again for each
                // frame. With no buffer attached, the conversion allocates one of the right size.
                av_frame_unref(converted);
                converted->format = AV_SAMPLE_FMT_FLT;
                converted->sample_rate = decoded->sample_rate;
                av_channel_layout_default(&converted->ch_layout, decoded->ch_layout.nb_channels);
                if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                    // The count is saved first because uninitialising the layout zeroes it. Two
                    // channels of unspecified order become plain stereo.
                    const int count = decoded->ch_layout.nb_channels;
                    av_channel_layout_uninit(&decoded->ch_layout);
                    av_channel_layout_default(&decoded->ch_layout, count);
                }
                swr_convert_frame(converter, converted, decoded);
                benchmark::DoNotOptimize(converted->data[0]);
                // Samples are counted per channel, so a stereo frame counts once.
                frames += converted->nb_samples;
                av_frame_unref(decoded);
            }
        };
        while (av_read_frame(container, packet) >= 0) {
            if (packet->stream_index == stream) avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet marks the end of input, so the last drain also gets frames the decoder was
        // still holding.
        avcodec_send_packet(decoder, nullptr);
        drain();
        // The rate is unchanged by the conversion, so a complete decode must give exactly
        // 172,800,000 frames; a shorter one would make the bound look faster than it is.
        if (frames != importFrames) throw std::runtime_error("the bound decoded " + std::to_string(frames) + " frames");
        swr_free(&converter);
        av_frame_free(&converted);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&container);
    }
}
BENCHMARK(BM_SessionImportHourWAVBoundDecode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace auren
