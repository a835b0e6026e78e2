/*
 * Turns a RenderPlan into one audio file by walking its runs in order and counting output frames
 * as it goes. render fixes the total length first, then writes silence up to each run, the run
 * itself and silence after the last one. renderRun pulls source blocks from a RunReader, converts
 * them when the rates differ and writes exactly the number of frames it was given. One
 * ProgressMeter is shared by the runs, so progress is measured against the source frames of the
 * whole plan.
 */
#include "AurenAudio/Rendering/TrackRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "AurenAudio/Rendering/Int16CAFWriter.hpp"
#include "AurenAudio/Rendering/ProgressMeter.hpp"
#include "AurenAudio/Rendering/RenderPlan.hpp"
#include "AurenAudio/Rendering/RunReader.hpp"
#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren::TrackRenderer {

namespace {

// Size of both the input block and the output buffer. Converted audio can be longer: 4096 frames
// at 8 kHz become about 8192 at 16 kHz, which emit splits over several writes.
constexpr std::size_t blockFrames = 4096;

const Log& postprocessLog() {
    static const Log log("postprocess");
    return log;
}

AurenError allocationError() { return AurenError::io("Cannot allocate audio buffers for the render."); }

// Drops the fraction instead of rounding it, so 44100.7 reads "44100". The largest double has 309
// digits, which the buffer holds.
std::string wholeHertz(double rate) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(rate));
    return text;
}

// Renders one run into exactly `frames` output frames: converted audio, cut
// or padded with silence, then the rest of the run's input read and checked.
void renderRun(const RenderPlan::Run& run, const RenderRequest& request, std::int64_t frames, Int16CAFWriter& writer,
               ProgressMeter& meter) {
    RunReader reader(run, request.session, meter, request.stop, request.env);
    const auto outputFormat = AudioFormat::standard(sampleRate, 1);
    std::optional<PCMBuffer> output = outputFormat ? PCMBuffer::make(*outputFormat, blockFrames) : std::nullopt;
    if (!output) throw allocationError();
    std::vector<float> input(blockFrames);
    // Counts down to 0 and never below, because emit takes at most this many frames; samples
    // beyond it are dropped.
    std::int64_t owed = frames;
    // Writes what fits of `samples` into the frames still owed.
    auto emit = [&](std::span<const float> samples) {
        while (!samples.empty() && owed > 0) {
            const std::size_t count = std::min({samples.size(), blockFrames, static_cast<std::size_t>(owed)});
            std::copy_n(samples.begin(), count, output->floatPlane(0).begin());
            output->setFrameLength(static_cast<std::int64_t>(count));
            writer.write(*output, static_cast<std::int64_t>(count));
            owed -= static_cast<std::int64_t>(count);
            samples = samples.subspan(count);
        }
    };

    // An exact match needs no resampler, so the samples reach the file without rate conversion.
    if (run.sampleRate == sampleRate) {
        while (owed > 0) {
            const std::size_t got = reader.read(input);
            if (got == 0) break;
            emit(std::span<const float>(input).first(got));
        }
    } else {
        std::unique_ptr<StreamingResampler> resampler = StreamingResampler::make(run.sampleRate, sampleRate, 1);
        if (!resampler) throw AurenError::io("Cannot convert " + wholeHertz(run.sampleRate) + " Hz audio for the render.");
        std::vector<float> converted;
        try {
            while (owed > 0) {
                // Emptied on each pass, because the resampler's output is collected here and would
                // otherwise be written again.
                converted.clear();
                const std::size_t got = reader.read(input);
                if (got == 0) {
                    // The end of input lets the resampler hand over what it still holds, which
                    // would be missing from the end of the run.
                    resampler->finish(converted);
                    emit(converted);
                    break;
                }
                resampler->process(std::span<const float>(input).first(got), converted);
                emit(converted);
            }
        } catch (const ResamplerError& error) {
            const std::string description = *error.what() != '\0' ? error.what() : "unknown error";
            throw AurenError::io("Cannot convert audio for the render: " + description + ".");
        } catch (const std::bad_alloc&) {
            throw allocationError();
        }
    }
    // Covers a run whose audio came out shorter than its rounded length; owed is 0 when the audio
    // was enough.
    writer.writeSilence(owed);
    // The loops above stop once nothing is owed, perhaps before the input ends. Reading on makes a
    // short chunk fail the render even if its missing frames would not have been heard.
    reader.finish();
}

}  // namespace

double renderedSeconds(const SessionManifest& manifest, const std::string& track, double compressGapsLongerThan,
                       double keptSilence) {
    // Builds the same plan as render, so the two lengths differ only by the rounding to whole
    // frames.
    return RenderPlan(manifest, track, compressGapsLongerThan, keptSilence).duration;
}

RenderedTrack render(const RenderRequest& request) {
    const std::string& track = request.track;
    const std::filesystem::path& to = request.to;
    const SystemEnv& env = request.env;
    const RenderPlan plan(request.manifest, track, request.compressGapsLongerThan, request.keptSilence);
    if (request.stop.stop_requested()) throw CancellationError();
    const std::int64_t totalFrames = RenderPlan::frames(plan.duration);
    // RenderPlan::frames gives this value for a duration beyond the 64-bit range, so it marks an
    // overflow. Checking here refuses the render before any directory or file is made.
    if (totalFrames == std::numeric_limits<std::int64_t>::max()) {
        throw AurenError::invalidInput("The " + track + " track is too long to render.");
    }
    ProgressMeter meter(plan.inputFrames, request.progress);

    AtomicFile::ensurePrivateDirectory(to.parent_path(), env);
    AtomicFile::writeStream(
        to, 0600, false,
        [&](int fd) {
            Int16CAFWriter writer(fd, sampleRate);
            try {
                // `written` is where the file is; a run starts there at the
                // earliest, so the file always has exactly the frames counted.
                std::int64_t written = 0;
                for (const RenderPlan::Run& run : plan.runs) {
                    const std::int64_t start = RenderPlan::frames(run.renderStart);
                    const std::int64_t end = RenderPlan::frames(run.renderEnd);
                    if (start > written) writer.writeSilence(start - written);
                    // Rounding or overlap can put a start before the current position. With
                    // written = 16001 and start = 16000, the run begins at 16001; the max on the
                    // next line keeps its length from going negative when it also ends earlier.
                    const std::int64_t from = std::max(start, written);
                    const std::int64_t until = std::max(from, end);
                    renderRun(run, request, until - from, writer, meter);
                    written = until;
                }
                // Relies on no run ending after the plan's duration, so that the difference is not
                // negative.
                writer.writeSilence(totalFrames - written);
                writer.close();
            } catch (...) {
                // The writer is given up before the exception leaves the callback, so writeStream
                // sees the failure.
                writer.abandon();
                throw;
            }
        },
        env);

    if (request.progress) request.progress(1.0);
    postprocessLog().info("Rendered %{public}s: %{public}ld chunks, %{public}ld frames, %{public}ld spans",
                          {track, std::to_string(plan.chunkCount), std::to_string(totalFrames),
                           std::to_string(plan.spans.size())});
    return RenderedTrack{to, track, sampleRate, totalFrames, plan.spans};
}

}  // namespace auren::TrackRenderer
