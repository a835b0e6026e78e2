/*
 * Serves any stretch of a track in session time by locating it in the render plan and converting
 * just the source audio behind it. A read zeroes its destination, asks stretches() which parts of
 * the plan's runs it touches, and lets readStretch() decode, resample and copy each one. Positions
 * pass through three scales on the way: session samples, render samples and source frames of a
 * run. The planning half touches no file, while the reading half works in scratch buffers shared
 * under a mutex.
 */
#include "AurenMeeting/Finishing/PostProcessing/Echo/ChunkEchoAudio.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "AurenAudio/Rendering/ChunkAudioReader.hpp"
#include "AurenAudio/Values/PCM16.hpp"
#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"

namespace auren {

namespace {

constexpr double chunkEchoRate = static_cast<double>(EchoAnalysis::sampleRate);
// Source audio read beyond each end of a stretch, so that the resampler's
// start and end lie outside what is kept.
constexpr double chunkEchoMarginSeconds = 0.05;

// The source frames of a stretch begin on a multiple of this, so that the
// stretch's first output sample falls on a whole 16 kHz sample.
std::int64_t chunkEchoStep(double rate) {
    // At 44,100 Hz the greatest common divisor with 16,000 is 100, so the step is 441 source
    // frames, which last exactly 160 output samples. At 48,000 Hz it is 3. A rate that is not a
    // positive whole number gets 1, which means no alignment.
    const auto whole = static_cast<std::int64_t>(rate);
    if (static_cast<double>(whole) != rate || whole <= 0) return 1;
    return whole / std::gcd(whole, EchoAnalysis::sampleRate);
}

}  // namespace

ChunkEchoAudio::ChunkEchoAudio(std::filesystem::path session, const SessionManifest& manifest,
                               const std::string& track, double compressGapsLongerThan, double keptSilence,
                               const SystemEnv& env)
    : session_(std::move(session)), plan_(manifest, track, compressGapsLongerThan, keptSilence), env_(env) {
    const std::int64_t renderFrames = RenderPlan::frames(plan_.duration);
    for (const RenderSpan& span : plan_.spans) {
        const std::int64_t render = RenderPlan::frames(span.renderStart);
        // The end is held to the plan's duration, and a span wholly beyond it gets a count of 0
        // instead of a negative one.
        const std::int64_t end = std::min(RenderPlan::frames(span.renderStart + span.duration), renderFrames);
        spans_.push_back(Span{RenderPlan::frames(span.sessionStart), render, std::max<std::int64_t>(0, end - render)});
        // The track lasts until the furthest end of any span in session time, so the spans need
        // not be in order.
        sampleCount_ = std::max(sampleCount_, spans_.back().session + spans_.back().count);
    }
}

void ChunkEchoAudio::read(std::int64_t from, std::int64_t count, float* destination) const {
    if (count <= 0) return;
    // Session time that no stretch covers, such as a gap between spans, keeps these zeros.
    std::fill(destination, destination + count, 0.0F);
    for (const Stretch& stretch : stretches(from, count)) readStretch(stretch, destination);
}

std::vector<ChunkEchoAudio::Stretch> ChunkEchoAudio::stretches(std::int64_t from, std::int64_t count) const {
    std::vector<Stretch> found;
    if (count <= 0) return found;
    // Each span is clipped to the request, moved to render time, then split over the runs it
    // crosses. Take a span at session 1000 and render 400, and a read of 100 samples from 1200: it
    // covers render samples 600 to 700. If one run ends at 650 and the next begins there, the
    // result is two stretches of 50 samples at offsets 0 and 50.
    for (const Span& span : spans_) {
        const std::int64_t lo = std::max(from, span.session);
        const std::int64_t hi = std::min(span.session + span.count, from + count);
        if (lo >= hi) continue;
        const std::int64_t first = span.render + (lo - span.session);
        for (const RenderPlan::Run& run : plan_.runs) {
            const std::int64_t start = RenderPlan::frames(run.renderStart);
            const std::int64_t end = RenderPlan::frames(run.renderEnd);
            const std::int64_t a = std::max(first, start);
            const std::int64_t b = std::min(first + (hi - lo), end);
            if (a >= b) continue;
            // The start is passed relative to the run, and the offset relative to the read's
            // destination.
            if (auto stretch = runStretch(run, a - start, b - a, (lo - from) + (a - first))) {
                found.push_back(std::move(*stretch));
            }
        }
    }
    return found;
}

std::optional<ChunkEchoAudio::Stretch> ChunkEchoAudio::runStretch(const RenderPlan::Run& run, std::int64_t first,
                                                                  std::int64_t count, std::int64_t offset) {
    // Source frames per output sample: 3 at 48,000 Hz, 2.75625 at 44,100 Hz.
    const double ratio = run.sampleRate / chunkEchoRate;
    const std::int64_t step = chunkEchoStep(run.sampleRate);
    std::int64_t runFrames = 0;
    for (const RenderPlan::Piece& piece : run.pieces) runFrames += piece.frames;
    const auto margin = static_cast<std::int64_t>(std::ceil(chunkEchoMarginSeconds * run.sampleRate));
    // At 44,100 Hz, sample 1000 lies at frame 2756. Less the margin of 2205 that is 551, and
    // rounding down to a multiple of 441 gives 441. Rounding down can only widen the margin.
    std::int64_t sourceFirst = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(first * ratio)) - margin);
    sourceFirst -= sourceFirst % step;
    const std::int64_t sourceEnd =
        std::min(runFrames, static_cast<std::int64_t>(std::ceil((first + count) * ratio)) + margin);
    if (sourceFirst >= sourceEnd) return std::nullopt;

    Stretch stretch{offset, first, count, run.sampleRate, sourceFirst, sourceEnd, {}};
    // The source frames [sourceFirst, sourceEnd) of the run, piece after piece.
    std::int64_t pieceStart = 0;
    for (const RenderPlan::Piece& piece : run.pieces) {
        const std::int64_t lo = std::max(sourceFirst, pieceStart);
        const std::int64_t hi = std::min(sourceEnd, pieceStart + piece.frames);
        // With pieces of 1000 frames each and the source range [441, 1500), the first part takes
        // 559 frames from 441 past its skip and goes to 0. The second takes 500 frames from its
        // skip and goes to 559.
        if (lo < hi) stretch.parts.push_back(Stretch::Part{piece.chunk, piece.skipFrames + (lo - pieceStart), lo - sourceFirst, hi - lo});
        pieceStart += piece.frames;
        if (pieceStart >= sourceEnd) break;
    }
    return stretch;
}

void ChunkEchoAudio::readStretch(const Stretch& stretch, float* destination) const {
    const std::int64_t first = stretch.first;
    const std::int64_t count = stretch.count;
    const std::int64_t sourceFirst = stretch.sourceFirst;
    const double ratio = stretch.sampleRate / chunkEchoRate;
    destination += stretch.offset;
    // Held until the samples are copied out, because the source, the converted audio and the
    // resampler are all shared. Concurrent reads therefore take turns stretch by stretch.
    const MutexLock lock(scratchMutex_);
    std::vector<float>& source = scratch_.source;
    source.assign(static_cast<std::size_t>(stretch.sourceEnd - sourceFirst), 0.0F);
    for (const Stretch::Part& part : stretch.parts) {
        ChunkAudioReader chunk(session_, part.chunk, env_);
        chunk.seek(part.seek);
        const std::span<float> into(source.data() + part.at, static_cast<std::size_t>(part.frames));
        // A short chunk is an error, since the zeros left in the buffer would otherwise pass for
        // recorded silence.
        if (chunk.readMono(into) < into.size()) {
            throw AurenError::incomplete("Audio chunk " + chunk.relativePath() +
                                         " is shorter than the session manifest says.");
        }
    }

    // Audio already at the target rate skips the resampler and is copied from the source buffer.
    std::vector<float>& converted = stretch.sampleRate == chunkEchoRate ? source : scratch_.converted;
    if (stretch.sampleRate != chunkEchoRate) {
        std::unique_ptr<StreamingResampler>& resampler = scratch_.resampler;
        if (!resampler || resampler->inputRate() != stretch.sampleRate) {
            resampler = StreamingResampler::make(stretch.sampleRate, chunkEchoRate, 1);
        }
        if (!resampler) throw AurenError::io("Cannot convert the audio for the echo check.");
        converted.clear();
        try {
            resampler->process(source, converted);
            resampler->finish(converted);
        } catch (...) {
            // A converter that failed midway holds a stretch it never ended.
            resampler.reset();
            throw;
        }
    }
    // Output sample j stands for run sample sourceFirst / ratio + j, held to
    // 16 bits as the render stores it, so that a faint microphone reads as
    // its render does and the search over both finds the same peaks.
    const auto base = static_cast<std::int64_t>(std::llround(static_cast<double>(sourceFirst) / ratio));
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t j = first + k - base;
        // Samples the converter did not yield keep the zero that read() put there.
        if (j >= 0 && j < static_cast<std::int64_t>(converted.size())) {
            destination[k] = PCM16::toFloat(PCM16::fromFloat(converted[static_cast<std::size_t>(j)]));
        }
    }
}

}  // namespace auren
