/*
 * Turns PCM buffers into mono blocks at one output rate, each with its start time. Buffers of one
 * format that follow each other without a gap form a run and share a resampler, if one is needed.
 * A gap or a new format ends the run, and the resampler's remaining samples go out before the next
 * run starts. After the last buffer flush must be called, or that remainder is not delivered.
 */
#include "AurenSpeech/Engine/AnalyzerInputConverter.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

AurenError conversionFailed(const ResamplerError& error) {
    return AurenError::invalidInput(std::string("The speech audio could not be converted: ") + error.what() + ".");
}

// The buffer's frames as one mono signal: the mean of its channels.
std::vector<float> downmixed(const PCMBuffer& buffer) {
    const AudioFormat& format = buffer.format();
    const auto frames = static_cast<std::size_t>(buffer.frameLength());
    const auto channels = static_cast<std::size_t>(format.channels());
    std::vector<float> mono(frames, 0.0F);
    if (format.isInterleaved()) {
        const std::span<const float> samples = buffer.floatPlane(0);
        for (std::size_t frame = 0; frame < frames; ++frame)
            for (std::size_t channel = 0; channel < channels; ++channel)
                mono[frame] += samples[frame * channels + channel];
    } else {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const std::span<const float> plane = buffer.floatPlane(static_cast<int>(channel));
            for (std::size_t frame = 0; frame < frames; ++frame) mono[frame] += plane[frame];
        }
    }
    // Channels were only summed so far; 0.5 and 0.25 add up to 0.75 and become 0.375.
    if (channels > 1) {
        const float scale = 1.0F / static_cast<float>(channels);
        for (float& sample : mono) sample *= scale;
    }
    return mono;
}

}  // namespace

AurenError AnalyzerInputConverter::unsupportedFormat() { return AurenError::invalidInput("Unsupported PCM frame format."); }

AnalyzerInputConverter::AnalyzerInputConverter(double outputSampleRate) : outputRate_(outputSampleRate) {}

std::vector<AnalyzerInput> AnalyzerInputConverter::convert(const PCMBuffer& buffer, std::int64_t sampleTime) {
    if (!buffer.hasFloatSamples()) throw AurenError::invalidInput("Unsupported PCM frame format.");
    std::vector<AnalyzerInput> inputs;
    const std::int64_t frames = buffer.frameLength();
    // An empty buffer returns before the run state is touched, so it neither ends a run nor moves
    // the expected time.
    if (frames == 0) return inputs;

    const AudioFormat& format = buffer.format();
    // After 480 frames at sample time 0 only 480 continues the run; a gap or an overlap of a
    // single frame starts a new one.
    const bool continues = runFormat_ && *runFormat_ == format && sampleTime == nextSampleTime_;
    if (!continues) {
        // Must come before runStart_ and produced_ change, since the old run's tail is timed from
        // them.
        endRun(inputs);
        // With equal rates resampler_ stays empty, as endRun left it, and the mono samples pass
        // through unchanged.
        if (format.sampleRate() != outputRate_) {
            resampler_ = StreamingResampler::make(format.sampleRate(), outputRate_, 1);
            if (!resampler_) throw AurenError::invalidInput("Unsupported PCM frame format.");
        }
        runFormat_ = format;
        // Sample times count frames at the input rate: 48000 at 48 kHz is 1 s.
        runStart_ = static_cast<double>(sampleTime) / format.sampleRate();
        produced_ = 0;
    }
    nextSampleTime_ = sampleTime + frames;

    std::vector<float> mono = downmixed(buffer);
    if (!resampler_) {
        emit(std::move(mono), inputs);
        return inputs;
    }
    std::vector<float> resampled;
    try {
        resampler_->process(mono, resampled);
    } catch (const ResamplerError& error) {
        throw conversionFailed(error);
    }
    emit(std::move(resampled), inputs);
    return inputs;
}

std::vector<AnalyzerInput> AnalyzerInputConverter::flush() {
    std::vector<AnalyzerInput> inputs;
    endRun(inputs);
    return inputs;
}

// Does nothing harmful without a run: with no resampler there is no tail, so a second flush in a
// row returns an empty list.
void AnalyzerInputConverter::endRun(std::vector<AnalyzerInput>& inputs) {
    if (resampler_) {
        std::vector<float> tail;
        try {
            resampler_->finish(tail);
        } catch (const ResamplerError& error) {
            throw conversionFailed(error);
        }
        emit(std::move(tail), inputs);
    }
    resampler_.reset();
    runFormat_.reset();
}

// Blocks are timed by the output samples already sent in the run, so the start is computed before
// produced_ grows. In a run that began at 1 s, with 8000 samples sent at 16 kHz, the next block
// starts at 1.5 s.
void AnalyzerInputConverter::emit(std::vector<float> samples, std::vector<AnalyzerInput>& inputs) {
    if (samples.empty()) return;
    const double start = runStart_ + static_cast<double>(produced_) / outputRate_;
    produced_ += static_cast<std::int64_t>(samples.size());
    inputs.push_back(AnalyzerInput{std::move(samples), outputRate_, start});
}

}  // namespace auren
