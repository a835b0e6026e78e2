#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenContent/ReadingCache/ReadingMadePart.hpp"
#include "AurenContent/ReadingCache/ReadingRenderProgress.hpp"
#include "AurenContent/ReadingCache/ReadingResult.hpp"
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"

namespace auren {

// The one call that makes a reading from its script: the request checked
// before anything is touched, the script cut into its plan off the awaiting
// executor, the run prepared (ReadingPrepare), rendered, joined, published
// and finished (ReadingRender), and everything the run held given back on
// every exit: the temporary join file, the output reservation and the
// directory lock. The cache folder and its manifest outlive the call, so
// that a failed or stopped reading resumes with the parts already made.
// The command line's `read` and the app's reading engine both call it.
namespace ReadingRenderCall {

// The start of a join file's name.
inline constexpr std::string_view joinPrefix = ".auren-join-";

// What a reading is made from.
struct Request {
    ReadingScript script;
    // A system voice identifier or a natural one ("pocket:…").
    std::string voiceIdentifier;
    // Handed to the renderer unchanged.
    std::optional<float> rate{};
    // Written into the audio book.
    AudioBookMetadata metadata{};
    // Absolute paths: the cache folder and the .m4a output.
    ReadingLocation location;
    // Whether an existing cache folder is continued.
    bool resume = false;
    // The largest part; a size below 1 takes the default.
    std::int64_t maxPartUTF16Units = ReadingPipeline::defaultMaxPartUTF16Units;
    // Told, on the awaiting executor, before each part and once before the
    // join.
    std::function<void(const ReadingRenderProgress&)> progress{};
    // Told, on the awaiting executor, each part that is ready (those an
    // earlier run made first).
    std::function<void(const ReadingMadePart&)> partMade{};
};

// ".auren-join-<key>-<run's upper-case UUID>.m4a".
std::string joinFileName(std::string_view key, const UUID& run);

// The join file of the run beside `output`: the output's folder as spelled,
// a slash and joinFileName.
std::string joinFile(const std::string& output, std::string_view key, const UUID& run);

// The checks made before anything is read or written, in this order:
// invalidInput "Reading locations must be file URLs." unless both paths are
// absolute; "Reading output must be a .m4a file: <output>" unless the
// output's extension is m4a in any case; "Reading source is empty." for a
// script of only white space and line breaks; the rate's check
// (SpeechRate::validate); the renderer's checkVoice; "Reading title has no
// readable text." for a title given that holds no usable character.
void check(ReadingAudioRenderer& renderer, const Request& request);

// Refuses to resume the reading saved in `workDirectory` when it was begun
// with a natural voice of another model revision (ReadingResumeVoice::
// checkRevision, ending "Delete it and make it again."); a missing,
// unreadable or foreign manifest passes. The manifest is read off the
// awaiting executor.
Task<void> refuseAnotherCommit(std::string workDirectory);

// Makes the reading: refuseAnotherCommit when resuming, check, the plan off
// the awaiting executor, CancellationError when the task was cancelled by
// then, prepare, renderPrepared, then the release of the run whatever the
// outcome. The result is the finishing's; every error is passed on
// unchanged.
Task<ReadingResult> render(ReadingPipeline pipeline, Request request);

}  // namespace ReadingRenderCall

}  // namespace auren
