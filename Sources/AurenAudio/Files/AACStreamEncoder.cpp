/*
 * Cuts incoming samples into frames of the encoder's size, encodes them and muxes the packets into
 * a file through custom output callbacks. The constructor prepares container, encoder and stream;
 * start() must then write the header before any samples, and finish() drains the encoder and
 * writes the trailer. Samples short of a whole frame wait in pending_ between calls. Every FFmpeg
 * failure leaves through fail() as an exception.
 */
#include "AurenAudio/Files/AACStreamEncoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "AurenAudio/Files/DescriptorOutput.hpp"
#include "AurenAudio/Files/FFmpegLog.hpp"
#include "AurenAudio/Files/FFmpegReason.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

constexpr int aacStreamBufferSize = 256 * 1024;

}  // namespace

AACStreamEncoder::AACStreamEncoder(Request request)
    : failurePrefix_(std::move(request.failurePrefix)), output_{request.descriptor, &request.env.get()} {
    FFmpegLog::route();
    // A constructor that throws gets no destructor call, so whatever was allocated so far is
    // released here.
    try {
        int result = avformat_alloc_output_context2(&container_, nullptr, "ipod", nullptr);
        if (result < 0 || container_ == nullptr) fail("Cannot start the audio file", result < 0 ? result : AVERROR(ENOMEM));
        auto* buffer = static_cast<unsigned char*>(av_malloc(aacStreamBufferSize));
        if (buffer == nullptr) fail("Cannot start the audio file", AVERROR(ENOMEM));
        // FFmpeg keeps the address of output_ and passes it to both callbacks, so this object must
        // stay where it is.
        io_ = avio_alloc_context(buffer, aacStreamBufferSize, 1, &output_, nullptr, DescriptorOutput::write, DescriptorOutput::seek);
        if (io_ == nullptr) {
            // The buffer belongs to the I/O context only once that exists; until then it is freed
            // here.
            av_free(buffer);
            fail("Cannot start the audio file", AVERROR(ENOMEM));
        }
        container_->pb = io_;
        container_->flags |= AVFMT_FLAG_CUSTOM_IO;

        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (codec == nullptr) fail("Cannot find the AAC encoder", AVERROR_ENCODER_NOT_FOUND);
        encoder_ = avcodec_alloc_context3(codec);
        if (encoder_ == nullptr) fail("Cannot start the AAC encoder", AVERROR(ENOMEM));
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->sample_rate = request.sampleRate;
        encoder_->bit_rate = request.bitRate;
        // One tick is one sample, so timestamps are plain sample counts.
        encoder_->time_base = AVRational{1, request.sampleRate};
        const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if ((result = av_channel_layout_copy(&encoder_->ch_layout, &mono)) < 0) fail("Cannot start the AAC encoder", result);
        // Such a container keeps the codec's setup data in its header rather than in the packets.
        // The flag has to be set before the encoder is opened.
        if (container_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((result = avcodec_open2(encoder_, codec, nullptr)) < 0) fail("Cannot start the AAC encoder", result);

        stream_ = avformat_new_stream(container_, nullptr);
        if (stream_ == nullptr) fail("Cannot start the audio file", AVERROR(ENOMEM));
        stream_->time_base = encoder_->time_base;
        // Copied after opening, when the encoder has filled in its setup data.
        if ((result = avcodec_parameters_from_context(stream_->codecpar, encoder_)) < 0) {
            fail("Cannot start the audio file", result);
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (frame_ == nullptr || packet_ == nullptr) fail("Cannot start the AAC encoder", AVERROR(ENOMEM));
    } catch (...) {
        release();
        throw;
    }
}

AACStreamEncoder::~AACStreamEncoder() { release(); }

// Works on a half-built object too, as the FFmpeg calls accept null pointers and clear them. The
// stream belongs to the container and goes with it.
void AACStreamEncoder::release() noexcept {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&encoder_);
    if (io_ != nullptr) {
        // Freed through the context, because FFmpeg may have replaced the buffer first given to
        // it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (container_ != nullptr) {
        container_->pb = nullptr;
        avformat_free_context(container_);
        container_ = nullptr;
    }
}

void AACStreamEncoder::fail(const char* step, int error) const {
    throw AurenError::io(failurePrefix_ + step + ": " + ffmpegReason(error) + ".");
}

void AACStreamEncoder::start() {
    // The muxer may choose another time base for the stream here, which is why drain() rescales
    // each packet.
    const int result = avformat_write_header(container_, nullptr);
    if (result < 0) fail("Cannot write the audio file", result);
}

// With a frame size of 1024 and 500 samples held back, 3000 new ones give 524 to complete the held
// frame, 2048 sent as two whole frames and 428 kept.
void AACStreamEncoder::write(std::span<const float> samples) {
    const auto frameSize = static_cast<std::size_t>(encoder_->frame_size);
    std::size_t used = 0;
    // Complete the block held back first, then whole frames straight from
    // the input; keep the rest.
    if (!pending_.empty()) {
        used = std::min(samples.size(), frameSize - pending_.size());
        pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(used));
        // Returns before the assignment at the end, which would overwrite the samples held so far.
        if (pending_.size() < frameSize) return;
        sendFrame(pending_.data(), static_cast<int>(frameSize));
        pending_.clear();
    }
    while (samples.size() - used >= frameSize) {
        sendFrame(samples.data() + used, static_cast<int>(frameSize));
        used += frameSize;
    }
    pending_.assign(samples.begin() + static_cast<std::ptrdiff_t>(used), samples.end());
}

void AACStreamEncoder::sendFrame(const float* samples, int count) {
    // The encoder may still hold the previous buffer, so each frame gets a fresh one instead of
    // overwriting it.
    av_frame_unref(frame_);
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = encoder_->sample_rate;
    frame_->nb_samples = count;
    int result = av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
    if (result >= 0) result = av_frame_get_buffer(frame_, 0);
    if (result < 0) fail("Cannot encode the audio", result);
    // Planar format with one channel: all samples lie in the first plane.
    std::memcpy(frame_->data[0], samples, static_cast<std::size_t>(count) * sizeof(float));
    // The position of the frame's first sample: 0, 1024, 2048 for frames of 1024.
    frame_->pts = samplesSent_;
    samplesSent_ += count;
    if ((result = avcodec_send_frame(encoder_, frame_)) < 0) fail("Cannot encode the audio", result);
    drain();
}

void AACStreamEncoder::drain() {
    for (;;) {
        int result = avcodec_receive_packet(encoder_, packet_);
        // EAGAIN means the encoder wants more input, EOF that it is fully drained; neither is a
        // failure.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) fail("Cannot encode the audio", result);
        av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        result = av_write_frame(container_, packet_);
        // av_write_frame leaves the packet with the caller, so it is released before a failure can
        // throw.
        av_packet_unref(packet_);
        if (result < 0) fail("Cannot write the audio file", result);
    }
}

void AACStreamEncoder::finish() {
    if (!pending_.empty()) {
        // Only the last frame may be shorter than the encoder's frame size, so this happens here
        // and not in write().
        sendFrame(pending_.data(), static_cast<int>(pending_.size()));
        pending_.clear();
    }
    // A null frame tells the encoder that the input has ended; drain() then collects the packets
    // it held back.
    int result = avcodec_send_frame(encoder_, nullptr);
    if (result < 0) fail("Cannot encode the audio", result);
    drain();
    if ((result = av_write_trailer(container_)) < 0) fail("Cannot write the audio file", result);
    avio_flush(io_);
    // avio_flush returns nothing; a failed write shows only in the context's error field.
    if (io_->error < 0) fail("Cannot write the audio file", io_->error);
}

}  // namespace auren
