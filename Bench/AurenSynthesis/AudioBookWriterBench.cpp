// A one-hour reading of 600 parts at 24 kHz (5.5 s of tone each, a pause of
// 0.5 s before every part but the first) joined into an audio book, beside
// the bound of libavcodec's AAC encoder alone on the same hour of audio
// already at 22050 Hz mono, at the same bit rate.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "AurenSynthesis/AudioBook/AudioBookWriter.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int partRate = 24000;
constexpr int partCount = 600;
constexpr double partSeconds = 5.5;
constexpr double pauseSeconds = 0.5;
// The 600 parts share ten files, so the set-up synthesises 55 s of tone and not 3,300 s.
constexpr int distinctParts = 10;
// 600 * 5.5 + 599 * 0.5 = 3,599.5 s: there is one pause fewer than there are parts.
constexpr double audioSeconds = partCount * partSeconds + (partCount - 1) * pauseSeconds;

// Part 0 sounds at 220 Hz and part 9 at 400 Hz. The peak of 0.4 becomes about 13,107 as a 16-bit
// sample, well inside the range.
double toneAt(double seconds, int part) {
    return 0.4 * std::sin(2 * std::numbers::pi * (220 + 20 * part) * seconds);
}

// The parts' folder, made once for the run and removed at its end.
struct BenchReading {
    fs::path folder;
    std::vector<auren::AudioBookPart> parts;

    BenchReading() {
        // mkdtemp writes the chosen name over the X characters in place, so the pattern has to be
        // a string that can be changed.
        std::string pattern = (fs::temp_directory_path() / "auren-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        const auto frames = static_cast<std::int64_t>(partSeconds * partRate);
        for (int part = 0; part < distinctParts; ++part) {
            std::string bytes;
            // Appends the low `size` bytes of the value, lowest first, as WAV requires: 24,000 in
            // 4 bytes becomes C0 5D 00 00.
            const auto put = [&](std::uint32_t value, int size) {
                for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
            };
            bytes += "RIFF";
            // The RIFF size leaves out its own 8-byte chunk header: 36 bytes of header follow it,
            // then 132,000 frames of 2 bytes, giving 264,036.
            put(static_cast<std::uint32_t>(36 + frames * 2), 4);
            bytes += "WAVEfmt ";
            // A 16-byte PCM format chunk: one channel, 24,000 frames a second, 48,000 bytes a
            // second, 2 bytes a frame, 16 bits a sample.
            put(16, 4), put(1, 2), put(1, 2), put(partRate, 4), put(partRate * 2, 4), put(2, 2), put(16, 2);
            bytes += "data";
            put(static_cast<std::uint32_t>(frames * 2), 4);
            for (std::int64_t i = 0; i < frames; ++i) {
                const double value = toneAt(static_cast<double>(i) / partRate, part);
                put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767))), 2);
            }
            std::ofstream(folder / ("part" + std::to_string(part) + ".wav"), std::ios::binary) << bytes;
        }
        for (int index = 0; index < partCount; ++index) {
            // Part 73, for example, reads part3.wav and belongs to "Chapter 2"; sixty parts share
            // a title, which makes ten chapters.
            parts.push_back({folder / ("part" + std::to_string(index % distinctParts) + ".wav"),
                             index == 0 ? 0 : pauseSeconds, "Chapter " + std::to_string(index / 60 + 1)});
        }
    }
    ~BenchReading() {
        std::error_code error;
        // The error_code overload reports a failed removal without throwing, which would end the
        // program from a destructor.
        fs::remove_all(folder, error);
    }
};

// Built on the first call and destroyed at normal program exit, so the files are written once for
// all rounds.
BenchReading& benchReading() {
    static BenchReading reading;
    return reading;
}

// The counter takes the total over all rounds, since kIsRate divides by the time of the whole run:
// two rounds count as 7,199 s of audio.
void report(benchmark::State& state) {
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AudioBookWriterHour(benchmark::State& state) {
    BenchReading& reading = benchReading();
    const fs::path output = reading.folder / "Book.m4a";
    const auren::AudioBookMetadata metadata{"Bench", "Murmel", "en", "A bench reading"};
    double duration = 0;
    for (auto _ : state) {
        duration = auren::AudioBookWriter::write(reading.parts, metadata, output, auren::SystemEnv::host()).duration;
        state.PauseTiming();
        // Removed with the timer paused, so each round writes to a path where no book exists.
        fs::remove(output);
        state.ResumeTiming();
    }
    state.counters["duration_s"] = duration;
    report(state);
}

// The same hour, as one signal at 22050 Hz: the parts' tones and the pauses.
std::vector<float> hourAt22050() {
    constexpr double rate = 22050;
    std::vector<float> samples;
    // Room for 79,368,975 samples and one spare, so the vector does not reallocate while it grows.
    samples.reserve(static_cast<std::size_t>(audioSeconds * rate) + 1);
    for (int index = 0; index < partCount; ++index) {
        if (index > 0) samples.insert(samples.end(), static_cast<std::size_t>(pauseSeconds * rate), 0.0F);
        const auto frames = static_cast<std::int64_t>(partSeconds * rate);
        for (std::int64_t i = 0; i < frames; ++i) {
            // Time starts at zero in each part, so the tone's phase restarts there just as it does
            // in the WAV files.
            samples.push_back(static_cast<float>(toneAt(static_cast<double>(i) / rate, index % distinctParts)));
        }
    }
    return samples;
}

void BM_AudioBookWriterHourBoundAACEncode(benchmark::State& state) {
    const std::vector<float> samples = hourAt22050();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        AVCodecContext* encoder = avcodec_alloc_context3(codec);
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = 22050;
        encoder->bit_rate = 32000;
        // Ticks of one sample let a frame's pts be the index of its first sample.
        encoder->time_base = AVRational{1, 22050};
        const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&encoder->ch_layout, &mono);
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(encoder, codec, nullptr) < 0) std::abort();
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        bytes = 0;
        // Takes packets until the encoder wants more input or has ended. Each packet is
        // unreferenced after counting so that its data is released.
        const auto drain = [&] {
            while (avcodec_receive_packet(encoder, packet) == 0) {
                bytes += packet->size;
                av_packet_unref(packet);
            }
        };
        // The encoder sets frame_size when it is opened, so this cannot be read before
        // avcodec_open2.
        const auto frameSize = static_cast<std::size_t>(encoder->frame_size);
        for (std::size_t first = 0; first < samples.size(); first += frameSize) {
            const std::size_t count = std::min(frameSize, samples.size() - first);
            // Drops the last round's buffer and resets the frame's fields, which is why format,
            // rate, count and layout are set again. av_frame_get_buffer needs them to size the new
            // buffer.
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = 22050;
            frame->nb_samples = static_cast<int>(count);
            av_channel_layout_copy(&frame->ch_layout, &mono);
            if (av_frame_get_buffer(frame, 0) < 0) std::abort();
            std::memcpy(frame->data[0], samples.data() + first, count * sizeof(float));
            frame->pts = static_cast<std::int64_t>(first);
            if (avcodec_send_frame(encoder, frame) < 0) std::abort();
            drain();
        }
        // A null frame tells the encoder that the input is over; the drain after it collects the
        // packets still held back. The context then takes no more frames, so each round opens its
        // own.
        avcodec_send_frame(encoder, nullptr);
        drain();
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["aac_bytes"] = static_cast<double>(bytes);
    report(state);
}

}  // namespace

BENCHMARK(BM_AudioBookWriterHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_AudioBookWriterHourBoundAACEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
