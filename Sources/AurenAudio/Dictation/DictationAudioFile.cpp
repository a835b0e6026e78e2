#include "AurenAudio/Dictation/DictationAudioFile.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "AurenAudio/Dictation/FFmpegReason.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/NumberText.hpp"

namespace auren {

namespace {

namespace fs = std::filesystem;

// Decodes a file's first audio stream to interleaved float at its own rate
// and channel count, handing each decoded block to `sink`.
class Decoder {
public:
    explicit Decoder(const fs::path& url) : url_(url) {
        try {
            open();
        } catch (...) {
            release();
            throw;
        }
    }

    ~Decoder() { release(); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int sampleRate() const noexcept { return decoder_->sample_rate; }
    int channels() const noexcept { return decoder_->ch_layout.nb_channels; }

    void run(const std::function<void(std::span<const float>)>& sink) {
        int result = 0;
        while ((result = av_read_frame(container_, packet_)) >= 0) {
            if (packet_->stream_index == stream_) {
                result = avcodec_send_packet(decoder_, packet_);
                av_packet_unref(packet_);
                if (result < 0 && result != AVERROR(EAGAIN)) fail(result);
                receive(sink);
            } else {
                av_packet_unref(packet_);
            }
        }
        if (result != AVERROR_EOF) fail(result);
        if ((result = avcodec_send_packet(decoder_, nullptr)) < 0) fail(result);
        receive(sink);
    }

private:
    void open() {
        // Only the file itself: no other protocol, whatever the name says.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int result = avformat_open_input(&container_, ("file:" + fs::absolute(url_).string()).c_str(), nullptr, &options);
        av_dict_free(&options);
        if (result < 0) fail(result);
        if ((result = avformat_find_stream_info(container_, nullptr)) < 0) fail(result);
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(container_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0) fail(stream_);
        decoder_ = avcodec_alloc_context3(codec);
        if (decoder_ == nullptr) fail(AVERROR(ENOMEM));
        if ((result = avcodec_parameters_to_context(decoder_, container_->streams[stream_]->codecpar)) < 0) fail(result);
        if ((result = avcodec_open2(decoder_, codec, nullptr)) < 0) fail(result);
        packet_ = av_packet_alloc();
        decoded_ = av_frame_alloc();
        converted_ = av_frame_alloc();
        if (packet_ == nullptr || decoded_ == nullptr || converted_ == nullptr) fail(AVERROR(ENOMEM));
        if (sampleRate() <= 0 || channels() <= 0) fail(AVERROR_INVALIDDATA);
    }

    void release() noexcept {
        swr_free(&resampler_);
        av_frame_free(&converted_);
        av_frame_free(&decoded_);
        av_packet_free(&packet_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&container_);
    }

    void receive(const std::function<void(std::span<const float>)>& sink) {
        for (;;) {
            int result = avcodec_receive_frame(decoder_, decoded_);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0) fail(result);
            av_frame_unref(converted_);
            converted_->format = AV_SAMPLE_FMT_FLT;
            converted_->sample_rate = sampleRate();
            if ((result = av_channel_layout_copy(&converted_->ch_layout, &decoder_->ch_layout)) < 0) fail(result);
            if (resampler_ == nullptr && (resampler_ = swr_alloc()) == nullptr) fail(AVERROR(ENOMEM));
            result = swr_convert_frame(resampler_, converted_, decoded_);
            av_frame_unref(decoded_);
            if (result < 0) fail(result);
            const auto count = static_cast<std::size_t>(converted_->nb_samples) * static_cast<std::size_t>(channels());
            sink(std::span<const float>(reinterpret_cast<const float*>(converted_->data[0]), count));
        }
    }

    [[noreturn]] void fail(int error) const {
        throw AurenError::io("Cannot read the audio file " + url_.filename().string() + ": " + ffmpegReason(error) +
                             ".");
    }

    fs::path url_;
    AVFormatContext* container_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    int stream_ = -1;
    AVPacket* packet_ = nullptr;
    AVFrame* decoded_ = nullptr;
    AVFrame* converted_ = nullptr;
    SwrContext* resampler_ = nullptr;
};

}  // namespace

std::vector<PCMFrame> DictationAudioFile::frames(const fs::path& url, double pieceSeconds) {
    Decoder decoder(url);
    const double rate = decoder.sampleRate();
    const double wanted = std::round(pieceSeconds * rate);
    if (!std::isfinite(wanted) || wanted > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        throw AurenError::invalidInput("Cannot read audio in pieces of " + NumberText::describe(pieceSeconds) +
                                       " seconds.");
    }
    const auto channels = static_cast<std::size_t>(decoder.channels());
    const std::size_t capacity = static_cast<std::size_t>(std::max(wanted, 1.0)) * channels;

    std::vector<PCMFrame> pieces;
    std::vector<float> piece;
    std::int64_t framesBefore = 0;
    const auto emit = [&] {
        const auto frameCount = static_cast<std::int64_t>(piece.size() / channels);
        pieces.emplace_back(std::move(piece), rate, static_cast<int>(channels),
                            static_cast<double>(framesBefore) / rate);
        framesBefore += frameCount;
        piece = {};
    };
    decoder.run([&](std::span<const float> samples) {
        while (!samples.empty()) {
            if (piece.empty()) piece.reserve(capacity);
            const std::size_t taken = std::min(samples.size(), capacity - piece.size());
            piece.insert(piece.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
            samples = samples.subspan(taken);
            if (piece.size() == capacity) emit();
        }
    });
    if (!piece.empty()) emit();
    return pieces;
}

double DictationAudioFile::seconds(const fs::path& url) {
    Decoder decoder(url);
    std::int64_t samples = 0;
    decoder.run([&](std::span<const float> block) { samples += static_cast<std::int64_t>(block.size()); });
    return static_cast<double>(samples / decoder.channels()) / decoder.sampleRate();
}

}  // namespace auren
