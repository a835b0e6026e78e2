#include "AurenAudio/Files/AudioFileDecoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <string>

#include "AurenAudio/Files/FFmpegReason.hpp"
#include "AurenAudio/Files/FFmpegLog.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Text/ShownInput.hpp"

namespace auren {

namespace fs = std::filesystem;

namespace {

const Log& decoderDamageLog() {
    static const Log log("ffmpeg");
    return log;
}

}  // namespace

AudioFileDecoder::AudioFileDecoder(const fs::path& url) : url_(url) {
    try {
        open();
    } catch (...) {
        release();
        throw;
    }
}

AudioFileDecoder::~AudioFileDecoder() { release(); }

int AudioFileDecoder::sampleRate() const noexcept { return decoder_->sample_rate; }

int AudioFileDecoder::channels() const noexcept { return decoder_->ch_layout.nb_channels; }

std::optional<std::int64_t> AudioFileDecoder::lengthFrames() const noexcept {
    const AVStream* stream = container_->streams[stream_];
    const AVRational frames{1, sampleRate()};
    if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
        return av_rescale_q(stream->duration, stream->time_base, frames);
    }
    if (container_->duration != AV_NOPTS_VALUE && container_->duration >= 0) {
        return av_rescale_q(container_->duration, AVRational{1, AV_TIME_BASE}, frames);
    }
    return std::nullopt;
}

std::optional<std::int64_t> AudioFileDecoder::statedFrames() const noexcept {
    if (container_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return std::nullopt;
    return lengthFrames();
}

std::optional<double> AudioFileDecoder::bytesFraction() const noexcept {
    if (container_->pb == nullptr) return std::nullopt;
    const std::int64_t size = avio_size(container_->pb);
    const std::int64_t position = avio_tell(container_->pb);
    if (size <= 0 || position < 0) return std::nullopt;
    return std::min(1.0, static_cast<double>(position) / static_cast<double>(size));
}

std::span<const float> AudioFileDecoder::next() {
    while (!ended_) {
        int result = avcodec_receive_frame(decoder_, decoded_);
        if (result == 0) {
            decodedAny_ = true;
            if (!anyPacketCut_) framesBeforeCut_ += decoded_->nb_samples;
            const auto block = convert();
            if (!block.empty()) return block;
            continue;
        }
        if (result == AVERROR_EOF) {
            ended_ = true;
            // Damaged data is passed over only where something else decoded:
            // a file of nothing but damage is no audio file.
            if (!decodedAny_ && skippedDamage_) fail(AVERROR_INVALIDDATA);
            break;
        }
        if (result == AVERROR_INVALIDDATA) {
            skipDamage();
            continue;
        }
        if (result != AVERROR(EAGAIN)) fail(result);
        if (flushed_) fail(result);  // a decoder told of the end never asks for more
        result = av_read_frame(container_, packet_);
        if (result == AVERROR_EOF) {
            if ((result = avcodec_send_packet(decoder_, nullptr)) < 0) fail(result);
            flushed_ = true;
            continue;
        }
        if (result < 0) fail(result);
        if (packet_->stream_index == stream_) {
            // The container marks a packet it could not read whole: where
            // it is the stream's last, the file ends before its audio does.
            lastPacketCut_ = (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0;
            anyPacketCut_ = anyPacketCut_ || lastPacketCut_;
            result = avcodec_send_packet(decoder_, packet_);
            av_packet_unref(packet_);
            if (result == AVERROR_INVALIDDATA) {
                skipDamage();
            } else if (result < 0) {
                fail(result);
            }
        } else {
            av_packet_unref(packet_);
        }
    }
    return {};
}

void AudioFileDecoder::run(const std::function<void(std::span<const float>)>& sink) {
    for (auto block = next(); !block.empty(); block = next()) sink(block);
}

void AudioFileDecoder::open() {
    FFmpegLog::route();
    // Only the file itself: no other protocol, whatever the name says, and
    // no other file that the file names.
    container_ = avformat_alloc_context();
    if (container_ == nullptr) fail(AVERROR(ENOMEM));
    inputURL_ = "file:" + fs::absolute(url_).string();
    container_->opaque = this;
    container_->io_open = &AudioFileDecoder::openInput;
    // No protocol at all for anything the container opens by itself (a
    // concatenation list opens its files in a container of its own, which
    // takes this list but not the opener): openInput opens the file.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // On failure the context is freed and the pointer cleared.
    int result = avformat_open_input(&container_, inputURL_.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) fail(result);
    // A file whose every stream is known and none is audio (an image, a
    // video without sound) has nothing to decode: its image decoders are
    // never started to look into it.
    bool audio = container_->nb_streams == 0;
    for (unsigned index = 0; index < container_->nb_streams; ++index) {
        const AVMediaType type = container_->streams[index]->codecpar->codec_type;
        audio = audio || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_UNKNOWN;
    }
    if (!audio) fail(AVERROR_STREAM_NOT_FOUND);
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

int AudioFileDecoder::openInput(AVFormatContext* container, AVIOContext** io, const char* url, int flags,
                                AVDictionary** options) {
    auto* decoder = static_cast<AudioFileDecoder*>(container->opaque);
    if (decoder->inputOpened_ || (flags & AVIO_FLAG_WRITE) != 0 || url == nullptr || decoder->inputURL_ != url) {
        return AVERROR(EPERM);
    }
    decoder->inputOpened_ = true;
    AVDictionary* none = nullptr;
    AVDictionary** given = options != nullptr ? options : &none;
    av_dict_set(given, "protocol_whitelist", "file", 0);
    const int result = avio_open2(io, url, flags, &container->interrupt_callback, given);
    av_dict_free(&none);
    return result;
}

void AudioFileDecoder::release() noexcept {
    swr_free(&resampler_);
    av_frame_free(&converted_);
    av_frame_free(&decoded_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&container_);
}

std::span<const float> AudioFileDecoder::convert() {
    // A stream without a channel layout (a WAV without channel mask) gets
    // the default one: the resampler would take the missing layout of the
    // next frame for a change of input and refuse it.
    if (decoded_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int count = decoded_->ch_layout.nb_channels;
        av_channel_layout_uninit(&decoded_->ch_layout);
        av_channel_layout_default(&decoded_->ch_layout, count);
    }
    if (resampler_ == nullptr && (resampler_ = swr_alloc()) == nullptr) fail(AVERROR(ENOMEM));
    // Every block is converted into one buffer, made again only for a block
    // that needs more room (the rate stays, so nothing waits in the
    // resampler but what it may have kept from the block before).
    const std::int64_t kept = swr_is_initialized(resampler_) != 0 ? swr_get_delay(resampler_, sampleRate()) : 0;
    const std::int64_t needed = std::max<std::int64_t>(decoded_->nb_samples + std::max<std::int64_t>(kept, 0), 1);
    int result = 0;
    if (converted_->data[0] == nullptr || convertedCapacity_ < needed) {
        av_frame_unref(converted_);
        converted_->format = AV_SAMPLE_FMT_FLT;
        converted_->sample_rate = sampleRate();
        if ((result = av_channel_layout_copy(&converted_->ch_layout, &decoded_->ch_layout)) < 0) fail(result);
        if (needed > INT_MAX) fail(AVERROR(ENOMEM));
        converted_->nb_samples = static_cast<int>(needed);
        if ((result = av_frame_get_buffer(converted_, 0)) < 0) fail(result);
        convertedCapacity_ = needed;
    }
    converted_->nb_samples = static_cast<int>(convertedCapacity_);
    result = swr_convert_frame(resampler_, converted_, decoded_);
    av_frame_unref(decoded_);
    if (result < 0) fail(result);
    const auto count = static_cast<std::size_t>(converted_->nb_samples) * static_cast<std::size_t>(channels());
    return std::span<const float>(reinterpret_cast<const float*>(converted_->data[0]), count);
}

void AudioFileDecoder::skipDamage() {
    // A packet the codec cannot make sense of (a frame cut short where the
    // recording stopped, a damaged frame, the seam of two files joined) is
    // passed over as FFmpeg's own tool does, so that the audio around it
    // still decodes. The codec says what was wrong through the FFmpeg log;
    // one line of ours says that a file was decoded past damage.
    if (!skippedDamage_) {
        decoderDamageLog().notice("The audio file %{private}s has damaged data; decoding skips it and goes on",
                                  {url_.filename().string()});
    }
    skippedDamage_ = true;
}

void AudioFileDecoder::fail(int error) const {
    throw AurenError::io("Cannot read the audio file " + shownInput(url_.filename().string()) + ": " +
                         ffmpegReason(error) + ".");
}

}  // namespace auren
