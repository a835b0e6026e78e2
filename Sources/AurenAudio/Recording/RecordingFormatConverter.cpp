/*
 * Brings captured frames to mono at 48 kHz, passing those already at that rate past the resampler.
 * Other rates go through a run kept per track, which is continued while frames join up and
 * replaced when they do not. A run carries the stretch's clock (anchor plus frames produced) and
 * the flags its first output still owes. Flushing at the end takes all runs out of the map and
 * drains them.
 */
#include "AurenAudio/Recording/RecordingFormatConverter.hpp"

#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "AurenAudio/Recording/FrameContinuity.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

AurenError bufferError() { return AurenError::io("Cannot allocate audio buffers to convert microphone audio."); }

AurenError conversionError(const char* description) {
    return AurenError::io(std::string("Cannot convert microphone audio to 48 kHz: ") +
                          (description != nullptr && *description != '\0' ? description : "unknown error") + ".");
}

// The rate is cut, not rounded, so 44100.7 reads "44100". The buffer holds even the largest finite
// double, whose integer part has 309 digits.
std::string wholeHertz(double rate) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(rate));
    return text;
}

}  // namespace

PCMFrame RecordingFormatConverter::mono(const PCMFrame& frame) {
    if (frame.channels() < 2) return frame;
    const auto channels = static_cast<std::size_t>(frame.channels());
    const std::size_t frames = frame.frameCount();
    const std::vector<float>& samples = frame.samples();
    const auto divisor = static_cast<float>(frame.channels());
    std::vector<float> sums(frames);
    if (channels == 2) {  // the same sums, in a loop the compiler vectorizes
        for (std::size_t i = 0; i < frames; ++i) sums[i] = (samples[2 * i] + samples[2 * i + 1]) / divisor;
        return PCMFrame(std::move(sums), frame.sampleRate(), 1, frame.startTime());
    }
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (std::size_t j = 0; j < channels; ++j) sum += samples[i * channels + j];
        sums[i] = sum / divisor;
    }
    return PCMFrame(std::move(sums), frame.sampleRate(), 1, frame.startTime());
}

// Until the run takes input, the input expected next is the anchor itself.
RecordingFormatConverter::Run RecordingFormatConverter::makeRun(double sourceRate, double start) {
    auto resampler = StreamingResampler::make(sourceRate, sampleRate, 1);
    if (!resampler) {
        throw AurenError::unavailable("Cannot convert " + wholeHertz(sourceRate) + " Hz microphone audio to 48 kHz.");
    }
    return Run{sourceRate, std::move(resampler), start, 0, start};
}

std::vector<float> RecordingFormatConverter::resample(const PCMFrame& mono, Run& run) {
    std::vector<float> out;
    if (mono.frameCount() < 1) return out;
    try {
        run.resampler->process(mono.samples(), out);
    } catch (const ResamplerError& error) {
        throw conversionError(error.what());
    } catch (const std::bad_alloc&) {
        throw bufferError();
    }
    return out;
}

std::optional<CapturedAudio> RecordingFormatConverter::convert(const CapturedAudio& audio) {
    const PCMFrame& frame = audio.frame;
    const double rate = frame.sampleRate();
    const double start = frame.startTime();
    PCMFrame m = mono(frame);

    if (rate == sampleRate) {
        // A frame at 48 kHz ends the track's stretch, so a later frame at another rate begins a
        // new run with its own anchor.
        runs_.erase(audio.track);
        if (frame.channels() == 1) return audio;
        return CapturedAudio{audio.track, std::move(m), audio.followsDrop, audio.discontinuity};
    }

    // The stored run continues only for an unflagged frame at the same rate
    // that starts where the stretch expects it.
    const auto stored = runs_.find(audio.track);
    // The strict comparison agrees with `classify`: a difference of exactly the tolerance already
    // breaks the stretch, in either direction.
    const bool continues = stored != runs_.end() && stored->second.sourceRate == rate && !audio.followsDrop &&
                           !audio.discontinuity &&
                           std::abs(start - stored->second.expectedInput) < FrameContinuity::tolerance;
    // A new run stays local until its first frame has been resampled. If building it or resampling
    // throws, the map still holds what it held before.
    std::optional<Run> fresh;
    if (!continues) {
        fresh = makeRun(rate, start);
        fresh->pendingDrop = audio.followsDrop;
        fresh->pendingDiscontinuity = audio.discontinuity;
    }
    Run& run = continues ? stored->second : *fresh;

    std::vector<float> out = resample(m, run);
    // Taken before `produced` grows, so it is the time of this output's first frame: anchor 10
    // with 24000 frames produced gives 10.5. Counting whole frames keeps rounding errors from
    // adding up over a long stretch.
    const double outputStart = run.anchor + static_cast<double>(run.produced) / sampleRate;
    std::optional<CapturedAudio> result;
    if (!out.empty()) {
        // While the resampler gives nothing, the flags stay pending for a later frame or for
        // flush(); once handed out they are cleared, so later output of the stretch does not
        // repeat them.
        result = CapturedAudio{audio.track, PCMFrame(std::move(out), sampleRate, 1, outputStart), run.pendingDrop,
                               run.pendingDiscontinuity};
        run.pendingDrop = false;
        run.pendingDiscontinuity.reset();
    }
    // Measured from this frame's own stamp and not from the anchor, so small drifts do not add up
    // to a break: 441 frames at 44100 Hz stamped 2.0 expect the next at 2.01.
    run.expectedInput = start + static_cast<double>(frame.frameCount()) / rate;
    run.produced += result ? static_cast<std::int64_t>(result->frame.frameCount()) : 0;
    // `run` refers into `fresh` here, so its counters must be final before this move.
    if (fresh) runs_.insert_or_assign(audio.track, std::move(*fresh));
    return result;
}

std::vector<CapturedAudio> RecordingFormatConverter::flush() {
    // The member map is emptied before anything can throw, which leaves no stretch open even if
    // draining fails halfway.
    std::map<std::string, Run> draining = std::exchange(runs_, {});
    std::vector<CapturedAudio> frames;
    for (auto& [track, run] : draining) {
        std::vector<float> out;
        try {
            run.resampler->finish(out);
        } catch (const ResamplerError& error) {
            throw conversionError(error.what());
        } catch (const std::bad_alloc&) {
            throw bufferError();
        }
        if (out.empty()) continue;
        const double start = run.anchor + static_cast<double>(run.produced) / sampleRate;
        frames.push_back(CapturedAudio{track, PCMFrame(std::move(out), sampleRate, 1, start), run.pendingDrop,
                                       run.pendingDiscontinuity});
    }
    return frames;
}

}  // namespace auren
