/*
 * Turns the best audio stream of a file into blocks of mono float samples. Opening builds the
 * demuxer and the codec, and the decoder object then owns both until it is destroyed. Decoding
 * pulls packets from the demuxer, sends those of the chosen stream to the codec, resamples every
 * frame that comes out and hands the samples to the consumer. At the end of the file the codec is
 * drained first and the resampler after it, since both hold back samples. FFmpeg failures become
 * AurenErrors that carry the file name and FFmpeg's reason.
 */
#include "AurenSpeech/Files/AudioFileDecoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    std::string result(text);
    // The callers end their sentence with a full stop, so one that FFmpeg supplies is dropped.
    if (!result.empty() && result.back() == '.') result.pop_back();
    return result;
}

std::string nameOf(const std::filesystem::path& path) { return path.filename().string(); }

AurenError cannotOpen(const std::filesystem::path& path, const std::string& reason) {
    return AurenError::io("Cannot open " + nameOf(path) + ": " + reason + ".");
}

AurenError cannotDecode(const std::filesystem::path& path, int code) {
    return AurenError::io("Cannot decode " + nameOf(path) + ": " + errorText(code) + ".");
}

// The FFmpeg free functions take the address of a pointer in order to null it; here that is the
// deleter's own copy of the pointer.
struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct ResamplerFreer {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

}  // namespace

// Every resource sits in a unique_ptr until the last statement, so a throw at any step frees what
// was opened before it.
std::unique_ptr<AudioFileDecoder> AudioFileDecoder::open(const std::filesystem::path& path) {
    // FFmpeg's own log would write to standard error; failures are reported
    // through our errors instead.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    AVFormatContext* rawFormat = nullptr;
    if (const int code = avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr); code < 0)
        throw cannotOpen(path, errorText(code));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    // Some containers do not state the codec parameters in their header; this reads ahead into the
    // packets to find them.
    if (const int code = avformat_find_stream_info(format.get(), nullptr); code < 0)
        throw cannotOpen(path, errorText(code));

    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // A file without audio is the caller's mistake and gets its own error kind; a stream without a
    // usable decoder counts as a failure to open.
    if (stream == AVERROR_STREAM_NOT_FOUND) throw AurenError::invalidInput(nameOf(path) + " has no audio.");
    if (stream < 0 || decoder == nullptr) throw cannotOpen(path, errorText(stream < 0 ? stream : AVERROR_DECODER_NOT_FOUND));

    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec) throw cannotOpen(path, errorText(AVERROR(ENOMEM)));
    if (const int code = avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar); code < 0)
        throw cannotOpen(path, errorText(code));
    if (const int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0) throw cannotOpen(path, errorText(code));
    // The resampler is set up from both values later and cannot work with a zero rate or no
    // channels.
    if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
        throw cannotOpen(path, "its audio format is not known");
    // The raw pointers change owner here; from now on the destructor frees them.
    return std::unique_ptr<AudioFileDecoder>(
        new AudioFileDecoder(path, format.release(), codec.release(), stream));
}

AudioFileDecoder::~AudioFileDecoder() {
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

int AudioFileDecoder::sampleRate() const noexcept { return codec_->sample_rate; }

int AudioFileDecoder::channels() const noexcept { return codec_->ch_layout.nb_channels; }

void AudioFileDecoder::decode(double sampleRate, const std::function<bool(std::span<const float>)>& consumer) {
    if (decoded_) return;
    // Set before any work, so a call that throws or is stopped by its consumer also uses up the
    // one decoding: the demuxer has already moved on.
    decoded_ = true;

    AVChannelLayout input{};
    // Some files give only a channel count without saying which channel is which. The default
    // layout for that count stands in, such as stereo for 2, so that the resampler knows how to
    // mix down.
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&input, codec_->ch_layout.nb_channels);
    } else if (const int code = av_channel_layout_copy(&input, &codec_->ch_layout); code < 0) {
        throw cannotDecode(path_, code);
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* rawResampler = nullptr;
    // The resampler takes whole rates only, so 16000.4 becomes 16000.
    const int outputRate = static_cast<int>(std::lround(sampleRate));
    int code = swr_alloc_set_opts2(&rawResampler, &mono, AV_SAMPLE_FMT_FLT, outputRate, &input, codec_->sample_fmt,
                                   codec_->sample_rate, 0, nullptr);
    // The resampler has its own copy of the layout. Releasing it before the error check covers the
    // failing path too.
    av_channel_layout_uninit(&input);
    std::unique_ptr<SwrContext, ResamplerFreer> resampler(rawResampler);
    if (code < 0) throw cannotDecode(path_, code);
    if ((code = swr_init(resampler.get())) < 0) throw cannotDecode(path_, code);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) throw cannotDecode(path_, AVERROR(ENOMEM));
    std::vector<float> output;
    bool wanted = true;

    // Hands on `count` input samples of `data` (none to drain the resampler).
    auto convert = [&](const std::uint8_t** data, int count) {
        // An upper bound that includes samples the resampler still holds. For 1024 samples from
        // 48000 to 16000 Hz it is at least 342, while the call below may make fewer.
        const int room = swr_get_out_samples(resampler.get(), count);
        if (room < 0) throw cannotDecode(path_, room);
        if (room == 0) return 0;
        output.resize(static_cast<std::size_t>(room));
        auto* out = reinterpret_cast<std::uint8_t*>(output.data());
        const int made = swr_convert(resampler.get(), &out, room, data, count);
        if (made < 0) throw cannotDecode(path_, made);
        // Only blocks with samples reach the consumer. The span points into `output`, which the
        // next block overwrites, so a consumer must copy what it wants to keep.
        if (made > 0) wanted = consumer(std::span<const float>(output.data(), static_cast<std::size_t>(made)));
        return made;
    };
    auto receiveFrames = [&] {
        while (wanted) {
            const int received = avcodec_receive_frame(codec_, frame.get());
            // One packet may yield several frames or none. EAGAIN means the codec wants another
            // packet, and EOF that it is fully drained.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0) throw cannotDecode(path_, received);
            // `extended_data` lists the planes of all channels, also for planar audio with more
            // channels than `data` has room for.
            convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
        }
    };

    while (wanted) {
        code = av_read_frame(format_, packet.get());
        if (code == AVERROR_EOF) break;
        if (code < 0) throw cannotDecode(path_, code);
        // Packets of other streams, such as cover art, are skipped but still have to be released
        // before the next read.
        if (packet->stream_index == stream_) {
            const int sent = avcodec_send_packet(codec_, packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) throw cannotDecode(path_, sent);
            receiveFrames();
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!wanted) return;
    // A null packet tells the codec that the input is over, so it gives out the frames it was
    // still delaying.
    if ((code = avcodec_send_packet(codec_, nullptr)) < 0 && code != AVERROR_EOF) throw cannotDecode(path_, code);
    receiveFrames();
    // Without input the resampler gives out its remaining tail; the loop ends when nothing more
    // comes or the consumer has had enough.
    while (wanted && convert(nullptr, 0) > 0) {
    }
}

}  // namespace auren
