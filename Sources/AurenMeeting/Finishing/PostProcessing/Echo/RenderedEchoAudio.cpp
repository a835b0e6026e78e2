/*
 * Turns a rendered file back into a track in session time. The constructor checks the format,
 * converts the time map from seconds into sample spans and takes the furthest span end as the
 * track's length. `read` starts from silence and copies in the part of each span that overlaps the
 * request, while `readRender` limits that part to the file and scales the samples to floats. The
 * spans do not change after construction; the file's read position does, which is why reads hold
 * the lock.
 */
#include "AurenMeeting/Finishing/PostProcessing/Echo/RenderedEchoAudio.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"

namespace auren {

namespace {

// Up to this size a double represents every whole number exactly, so positions survive the
// conversion between double and integer.
constexpr double renderedEchoLargestPosition = 9007199254740992.0;  // 2^53

AurenError renderedEchoTimingError(const std::string& track) {
    return AurenError::invalidInput("The prepared " + track +
                                    " audio's timing is out of range, so its echo cannot be analysed.");
}

// Seconds as a sample position, halves away from zero; none when not finite
// or beyond 2^53 in magnitude.
std::optional<std::int64_t> renderedEchoPosition(double seconds) {
    const double samples = std::round(seconds * static_cast<double>(EchoAnalysis::sampleRate));
    // Checked before the cast, since casting a non-finite or far too large double to an integer is
    // undefined behaviour.
    if (!std::isfinite(samples) || std::fabs(samples) > renderedEchoLargestPosition) return std::nullopt;
    return static_cast<std::int64_t>(samples);
}

}  // namespace

std::vector<RenderedEchoAudio::Span> RenderedEchoAudio::spansOf(const RenderedTrack& track,
                                                                std::int64_t renderFrames) {
    // Without a time map, session time and file time are the same.
    if (track.timeMap.empty()) return {Span{0, 0, renderFrames}};
    std::vector<Span> spans;
    spans.reserve(track.timeMap.size());
    for (const auto& entry : track.timeMap) {
        const auto session = renderedEchoPosition(entry.sessionStart);
        const auto render = renderedEchoPosition(entry.renderStart);
        // The end is rounded from the sum, not from the duration alone, so an entry that ends
        // where the next begins meets it on the same sample. At 16 kHz, a start and duration of
        // 0.00002 s each give 0.32 and 0.64 samples, so the span runs from 0 to 1.
        const auto end = renderedEchoPosition(entry.renderStart + entry.duration);
        if (!session || !render || !end) throw renderedEchoTimingError(track.track);
        // Cut to the file: with 20,000 frames, a stretch from 16,000 to 32,000 keeps 4,000
        // samples, and one starting at 30,000 keeps none instead of a negative count.
        spans.push_back(Span{*session, *render, std::max<std::int64_t>(0, std::min(*end, renderFrames) - *render)});
    }
    return spans;
}

std::int64_t RenderedEchoAudio::sampleCountOf(const std::vector<Span>& spans, const std::string& track) {
    std::int64_t largest = 0;
    for (const auto& span : spans) {
        std::int64_t end = 0;
        if (__builtin_add_overflow(span.session, span.count, &end) ||
            static_cast<double>(end) > renderedEchoLargestPosition) {
            throw renderedEchoTimingError(track);
        }
        // The largest end is taken because the spans need not be in order; starting at zero keeps
        // the length from being negative.
        largest = std::max(largest, end);
    }
    return largest;
}

RenderedEchoAudio::RenderedEchoAudio(const RenderedTrack& track) {
    if (track.sampleRate != static_cast<double>(EchoAnalysis::sampleRate)) {
        throw AurenError::invalidInput("The echo analysis needs 16 kHz audio.");
    }
    SF_INFO info{};
    file_ = SoundFileOpening::path(track.url, SFM_READ, info).file;
    if (file_ == nullptr) {
        throw AurenError::io("Cannot open the prepared " + track.track + " audio for the echo analysis.");
    }
    try {
        if (info.channels != 1 || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 || info.frames < 0) {
            throw AurenError::io("Cannot read the prepared " + track.track + " audio for the echo analysis.");
        }
        renderFrames_ = info.frames;
        spans_ = spansOf(track, renderFrames_);
        sampleCount_ = sampleCountOf(spans_, track.track);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the file must be closed
        // here.
        sf_close(file_);
        throw;
    }
}

RenderedEchoAudio::~RenderedEchoAudio() {
    if (file_ != nullptr) sf_close(file_);
}

void RenderedEchoAudio::read(std::int64_t from, std::int64_t count, float* destination) const {
    if (count <= 0) return;
    std::fill(destination, destination + count, 0.0F);
    const MutexLock guard(lock_);
    for (const auto& span : spans_) {
        // For a read of 50 samples from 100 and a span at session 120, render 20, count 100, the
        // overlap is 120 to 150: 30 frames from render 20 go to destination offset 20. Where spans
        // overlap, the later one in the list overwrites the earlier.
        const std::int64_t lo = std::max(from, span.session);
        const std::int64_t hi = std::min(span.session + span.count, from + count);
        if (lo < hi) readRender(span.render + (lo - span.session), hi - lo, destination + (lo - from));
    }
}

void RenderedEchoAudio::readRender(std::int64_t first, std::int64_t count, float* destination) const {
    std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min(first + count, renderFrames_);
    if (begin >= end) return;
    // A negative `first` shifts the output as well: from -10, frame 0 lands at offset 10.
    float* out = destination + (begin - first);
    std::vector<short> samples(static_cast<std::size_t>(end - begin));
    if (sf_seek(file_, begin, SEEK_SET) < 0) throw AurenError::io("Cannot read the prepared audio for the echo analysis.");
    const sf_count_t got = sf_read_short(file_, samples.data(), static_cast<sf_count_t>(samples.size()));
    if (got < 0) throw AurenError::io("Cannot read the prepared audio for the echo analysis.");
    const float scale = 1.0F / 32768.0F;
    // Only the samples actually delivered are written, so after a short read the rest keeps the
    // silence `read` filled in. The scale maps -32768 to -1.0 and 16384 to 0.5.
    for (sf_count_t i = 0; i < got; ++i) out[i] = static_cast<float>(samples[static_cast<std::size_t>(i)]) * scale;
}

}  // namespace auren
