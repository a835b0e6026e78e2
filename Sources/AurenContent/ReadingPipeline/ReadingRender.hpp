#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenContent/ReadingCache/ReadingMadePart.hpp"
#include "AurenContent/ReadingCache/ReadingRenderProgress.hpp"
#include "AurenContent/ReadingCache/ReadingResult.hpp"
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenContent/ReadingPipeline/ReadingPrepare.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"

namespace auren {

// The second half of making a reading, once its run is prepared: the parts
// an earlier run made are reused while their files keep their digests, the
// others are spoken one at a time (the manifest saved after each, so that a
// stopped run loses at most the part in progress), all are joined into the
// temporary join file beside the output, and that file is published at the
// output without ever replacing another file and the reading finished. An
// output an earlier run published intact is finished without rendering.
// The caller releases the run afterwards (ReadingOutputSteps::release),
// whether this returned or threw.
namespace ReadingRender {

// What a prepared run is rendered from.
struct Request {
    // The run as prepared: its lock, reservation, manifest and short key.
    ReadingPrepare::Prepared prepared;
    // The script's parts in reading order; each index is its position in
    // the manifest's parts.
    std::vector<ReadingScript::Part> planned;
    std::string voiceIdentifier;
    std::optional<float> rate{};
    // Handed to the joiner unchanged.
    AudioBookMetadata metadata{};
    ReadingLocation location;
    // <work directory>/manifest.json.
    std::string manifestFile;
    // The temporary join file beside the output.
    std::string temporary;
    // Told, on the awaiting executor, before each part is rendered and once
    // before the join.
    std::function<void(const ReadingRenderProgress&)> progress{};
    // Told, on the awaiting executor, each part that is ready, in order: the
    // parts an earlier run made first, then each part as it is recorded.
    std::function<void(const ReadingMadePart&)> partMade{};
};

// Renders, joins, publishes and finishes the prepared reading; the
// finishing's result, whose warnings are the problems after the output was
// in place. Every blocking step runs off the awaiting executor. Throws
// CancellationError at its checks; AurenError incomplete "Reading stopped at
// part <n> of <total>: <reason>" when a part could not be rendered or
// recorded (the renderer's error, "Speech renderer returned an unexpected
// part path.", a digest or save error), "Reading parts are rendered, but
// joining them failed: <reason>" when the join fails (the parts kept for a
// resume); invalidInput "Reading output already exists and is not this
// reading: <output>" when another file is at the output; the recovery's,
// the publication's and the file steps' errors unchanged. A failure never
// leaves a partly written file at the output.
Task<ReadingResult> renderPrepared(ReadingPipeline pipeline, Request request);

// Saves the manifest off the awaiting executor: the pipeline's save fault
// told first, then the file written (save). Their errors are thrown.
Task<void> saveManifest(ReadingPipeline pipeline, ReadingManifest manifest, std::string file);

}  // namespace ReadingRender

}  // namespace auren
