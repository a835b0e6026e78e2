/*
 * Holds the small helpers that the deep transcription stage shares: reading one channel of audio,
 * cleaning up progress values, wording messages and naming the rendered file. They keep no state
 * between calls apart from the logger, and read() moves the position of the file it is given. Bad
 * sizes and track names end in an AurenError, while an odd progress fraction is quietly turned
 * into a usable one.
 */
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"

namespace auren::DeepTranscriptionStage {

// The parameter is empty after the move, so the description is taken from the member. That needs
// `underlying` to stay declared before `description` in the class, as members are initialised in
// declaration order.
RenderFailure::RenderFailure(std::exception_ptr underlying)
    : underlying(std::move(underlying)), description(errorDescription(this->underlying)) {}

std::string note(std::string_view model) { return "Transcribed again with " + std::string(model) + "."; }

const Log& log() {
    static const Log logger("postprocess");
    return logger;
}

std::vector<float> read(DeepAudioFile& file, std::int64_t from, std::int64_t count) {
    if (count <= 0) return {};
    // The buffer's capacity is a 32-bit frame count.
    constexpr std::int64_t largestBuffer = std::numeric_limits<std::uint32_t>::max();
    // At least 1, so that the division in the overflow check below cannot be by zero.
    const auto channels = static_cast<std::int64_t>(std::max(file.channels(), 1));
    // Dividing the limit instead of multiplying the count keeps the check itself from overflowing.
    if (count > largestBuffer || count > std::numeric_limits<std::int64_t>::max() / channels) {
        throw AurenError::io(std::string(bufferFailure));
    }
    // No more than the file still holds is ever read.
    if (from >= 0 && from <= file.length()) count = std::min(count, file.length() - from);
    std::vector<float> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(count * channels));
    } catch (const std::bad_alloc&) {
        throw AurenError::io(std::string(bufferFailure));
    } catch (const std::length_error&) {
        throw AurenError::io(std::string(bufferFailure));
    }
    // Comes before the test for 0, so a read that starts exactly at the end of the file still
    // moves the position there.
    file.seek(from);
    if (count == 0) return {};
    const std::int64_t frames = file.read(buffer.data(), count);
    if (frames <= 0) return {};
    if (channels == 1) {
        // The file may deliver fewer frames than asked for; the unfilled rest of the buffer must
        // not pass as silence.
        buffer.resize(static_cast<std::size_t>(frames));
        return buffer;
    }
    std::vector<float> first(static_cast<std::size_t>(frames));
    // Samples are interleaved by frame: with two channels, frames 0, 1 and 2 take samples 0, 2 and
    // 4.
    for (std::size_t frame = 0; frame < first.size(); ++frame)
        first[frame] = buffer[frame * static_cast<std::size_t>(channels)];
    return first;
}

double clampedFraction(double fraction) {
    // Infinity counts as 0 too, not as finished. NaN has to be caught here, since comparisons with
    // it are false and it would pass through the min below.
    if (!std::isfinite(fraction) || fraction < 0) return 0;
    return std::min(fraction, 1.0);
}

std::string progressMessage(const std::string& track, std::string_view model) {
    const std::string label = track == "system" ? "system audio" : track == "mic" ? "microphone" : track;
    return "Transcribing the meeting again with " + std::string(model) + " (" + label + ")\u2026";
}

std::filesystem::path renderURL(const std::filesystem::path& session, const std::string& track) {
    // The name becomes part of a file name in the session folder: nothing
    // that could lead out of it.
    if (track.empty() || track.find('/') != std::string::npos || track.find('\0') != std::string::npos) {
        throw AurenError::invalidInput("The track name \"" + track + "\" cannot name a file.");
    }
    // Only the path is put together; nothing is created on disk. The track "mic" gives
    // derived/deep-mic-16k.caf.
    return session / "derived" / ("deep-" + track + "-16k.caf");
}

}  // namespace auren::DeepTranscriptionStage
