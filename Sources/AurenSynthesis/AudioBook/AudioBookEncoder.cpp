/*
 * Carries the joined audio from float buffers to an encoded file: each buffer is mixed to one
 * channel, resampled and handed to the AAC stream, which writes through the descriptor held here.
 * Metadata and chapters are set on FFmpeg's container before start, after which append takes
 * buffers without gaps and finish drains the resampler and closes the stream. The two flags and
 * the running frame position enforce the order of append and finish, while the mixing and
 * resampling vectors are reused from buffer to buffer.
 */
#include "AurenSynthesis/AudioBook/AudioBookEncoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <unicode/uloc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AurenAudio/Files/AACStreamEncoder.hpp"
#include "AurenAudio/Files/FFmpegReason.hpp"
#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"

namespace auren {

// The part before the first hyphen decides, or the whole tag without one. Three letters pass
// through without a lookup; others go to ICU, which answers an unknown code with an empty string,
// hence the length test.
std::optional<std::string> AudioBookEncoder::trackLanguage(const std::string& tag) {
    const std::string language = tag.substr(0, tag.find('-'));
    if (language.size() == 3) return language;
    const char* code = uloc_getISO3Language(language.c_str());
    if (code == nullptr || std::strlen(code) != 3) return std::nullopt;
    return std::string(code);
}

// The stream borrows the descriptor from file_, which is declared before stream_ and therefore
// destroyed after it, so the descriptor outlives its user.
AudioBookEncoder::AudioBookEncoder(UniqueFD file, const AudioBookEncoderSettings& settings, const SystemEnv& env)
    : file_(std::move(file)), sourceRate_(settings.sourceRate), sourceChannels_(settings.sourceChannels) {
    resampler_ = StreamingResampler::make(sourceRate_, ReadingAudioFormat::sampleRate, 1);
    if (!resampler_) fail("Cannot start the resampler", AVERROR(EINVAL));
    stream_ = std::make_unique<AACStreamEncoder>(
        AACStreamEncoder::Request{.descriptor = file_.get(),
                                  .sampleRate = static_cast<int>(ReadingAudioFormat::sampleRate),
                                  .bitRate = ReadingAudioFormat::bitRate,
                                  .failurePrefix = "Could not write the reading audio: ",
                                  .env = env});
    // The language belongs to the audio track and is set on the stream; the other items describe
    // the whole file and go on the container.
    if (settings.languageTag) {
        if (const auto language = trackLanguage(*settings.languageTag)) {
            av_dict_set(&stream_->stream()->metadata, "language", language->c_str(), 0);
        }
    }
    for (const auto& item : settings.metadata) {
        av_dict_set(&stream_->container()->metadata, item.key.c_str(), item.value.c_str(), 0);
    }
}

AudioBookEncoder::~AudioBookEncoder() = default;

void AudioBookEncoder::fail(const char* step, int error) const {
    throw AurenError::io(std::string("Could not write the reading audio: ") + step + ": " + ffmpegReason(error) + ".");
}

// The chapter is allocated with FFmpeg's allocator because the container takes it over and frees
// it with its other chapters.
void AudioBookEncoder::addChapter(const AudioBookWriter::ChapterMark& mark) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (chapter == nullptr) fail("Cannot add a chapter", AVERROR(ENOMEM));
    AVFormatContext* container = stream_->container();
    chapter->id = container->nb_chapters;
    // One tick is one source frame, so the mark's positions go in unconverted although the audio
    // itself is resampled.
    chapter->time_base = AVRational{1, AudioBookWriter::timeScale(sourceRate_)};
    chapter->start = mark.start;
    chapter->end = mark.start + mark.duration();
    // The nofree variant leaves the existing array untouched on failure, so the new chapter still
    // belongs to this method, which frees its dictionary first and then the chapter.
    if (av_dict_set(&chapter->metadata, "title", mark.title.c_str(), 0) < 0 ||
        av_dynarray_add_nofree(&container->chapters, reinterpret_cast<int*>(&container->nb_chapters), chapter) < 0) {
        av_dict_free(&chapter->metadata);
        av_free(chapter);
        fail("Cannot add a chapter", AVERROR(ENOMEM));
    }
}

void AudioBookEncoder::start() {
    // The flag is set after the header call returns; if that throws, append and finish keep
    // refusing.
    stream_->start();
    started_ = true;
}

void AudioBookEncoder::append(const AudioSampleBuffer& buffer) {
    // After 8192 frames at position 0 the next buffer must say 8192, so a pause has to arrive as
    // silent frames and not as a jump in position.
    if (!started_ || finished_ || buffer.position != nextPosition_ || buffer.channels != sourceChannels_) {
        throw AurenError::io("Could not write the reading audio: its buffers came out of order.");
    }
    // The position moves on before the encoding, so a buffer that failed is not accepted a second
    // time.
    nextPosition_ += buffer.frames();
    std::span<const float> input(buffer.samples);
    if (sourceChannels_ > 1) {
        const auto frames = static_cast<std::size_t>(buffer.frames());
        mono_.resize(frames);
        // The mix is the average of the channels: 0.5 and 0.3 give 0.4, and input within -1 to 1
        // stays there. One-channel input skips this copy.
        const float scale = 1.0F / static_cast<float>(sourceChannels_);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < sourceChannels_; ++channel) {
                sum += buffer.samples[frame * static_cast<std::size_t>(sourceChannels_) + static_cast<std::size_t>(channel)];
            }
            mono_[frame] = sum * scale;
        }
        input = mono_;
    }
    resampled_.clear();
    try {
        resampler_->process(input, resampled_);
    } catch (const ResamplerError& error) {
        throw AurenError::io(std::string("Could not write the reading audio: ") + error.what());
    }
    encode(resampled_);
}

void AudioBookEncoder::encode(std::span<const float> samples) { stream_->write(samples); }

void AudioBookEncoder::finish() {
    if (!started_ || finished_) throw AurenError::io("Could not write the reading audio: it was not started.");
    // Set before the work that can throw, so a failed finish cannot be run again.
    finished_ = true;
    resampled_.clear();
    try {
        resampler_->finish(resampled_);
    } catch (const ResamplerError& error) {
        throw AurenError::io(std::string("Could not write the reading audio: ") + error.what());
    }
    // The resampler's held-back tail has to be encoded before the stream is closed, or the end of
    // the book would be lost.
    encode(resampled_);
    stream_->finish();
}

}  // namespace auren
