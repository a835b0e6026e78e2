/*
 * Takes a reading from request to result in a fixed order: the revision check when resuming, the
 * request checks, the plan, the preparation, the render and the release. One run UUID goes both to
 * the preparation and into the name of the join file, and the prepared run holds what must be
 * given back. The outcome is kept as a result or a stored exception until the release has been
 * awaited, and only then returned or rethrown. The steps before the preparation may simply throw,
 * as there is nothing to release yet.
 */
#include "AurenContent/ReadingPipeline/ReadingRenderCall.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenContent/ReadingPipeline/ReadingOutputSteps.hpp"
#include "AurenContent/ReadingPipeline/ReadingPrepare.hpp"
#include "AurenContent/ReadingPipeline/ReadingRender.hpp"
#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"
#include "AurenSynthesis/Speech/SpeechRate.hpp"

namespace auren::ReadingRenderCall {

namespace {

// A path the file system can be given as it is: absolute, no NUL.
bool renderCallIsFilePath(const std::string& path) {
    // The emptiness test comes first because front() needs a character. A NUL is refused because a
    // C file call would end the path there and reach another file.
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

// "/a/b.m4a" gives "/a" and "/b.m4a" gives "/". Text without a slash also gives "/", but render
// gets here only with an output that check found to be absolute.
std::string renderCallFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The root is kept as it is, so "/" and "manifest.json" give "/manifest.json" and not a path with
// two slashes.
std::string renderCallChild(const std::string& folder, std::string_view name) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path.append(name);
}

// The script's parts and their plan.
struct RenderCallPlan {
    std::vector<ReadingScript::Part> parts;
    // Made from parts in the same step, so both describe one cut. The renderer relies on that when
    // it uses a part's index as its position in the manifest.
    std::vector<ReadingPart> plan;
};

}  // namespace

// The UUID keeps two runs with the same key from sharing a join file, and the leading dot of the
// prefix hides the file in usual folder listings.
std::string joinFileName(std::string_view key, const UUID& run) {
    std::string name(joinPrefix);
    name.append(key).append("-").append(run.uuidString()).append(".");
    name.append(ReadingAudioFormat::fileExtension);
    return name;
}

// Staying in the output's folder lets the finished file be moved into place by a rename within one
// folder.
std::string joinFile(const std::string& output, std::string_view key, const UUID& run) {
    return renderCallChild(renderCallFolderOf(output), joinFileName(key, run));
}

void check(ReadingAudioRenderer& renderer, const Request& request) {
    const ReadingLocation& location = request.location;
    if (!renderCallIsFilePath(location.workDirectory) || !renderCallIsFilePath(location.output))
        throw AurenError::invalidInput("Reading locations must be file URLs.");
    if (ReadingOutput::lowerExtension(location.output) != ReadingAudioFormat::fileExtension) {
        throw AurenError::invalidInput("Reading output must be a ." + std::string(ReadingAudioFormat::fileExtension) +
                                       " file: " + location.output);
    }
    if (Unicode::trimmedWhitespace(request.script.text()).empty())
        throw AurenError::invalidInput("Reading source is empty.");
    SpeechRate::validate(request.rate);
    renderer.checkVoice(request.voiceIdentifier);
    if (request.metadata.title && !AudioBookMetadata::usableTitle(request.metadata.title))
        throw AurenError::invalidInput("Reading title has no readable text.");
}

Task<void> refuseAnotherCommit(std::string workDirectory) {
    Task<std::optional<ReadingResumeVoice::DatedManifest>> reading =
        offMain([workDirectory = std::move(workDirectory)](std::stop_token) {
            return ReadingResumeVoice::manifestAndDate(workDirectory);
        });
    const std::optional<ReadingResumeVoice::DatedManifest> saved = co_await std::move(reading);
    if (saved) ReadingResumeVoice::checkRevision(saved->manifest, "Delete it and make it again.");
}

Task<ReadingResult> render(ReadingPipeline pipeline, Request request) {
    const ReadingLocation location = request.location;
    // A work directory that is no absolute path is refused by the checks
    // without anything read relative to the current directory.
    if (request.resume && renderCallIsFilePath(location.workDirectory))
        co_await refuseAnotherCommit(location.workDirectory);
    check(pipeline.renderer(), request);

    // A size of 0 or -5 takes the default, while 1 is used as given.
    const std::int64_t maxUnits =
        request.maxPartUTF16Units >= 1 ? request.maxPartUTF16Units : ReadingPipeline::defaultMaxPartUTF16Units;
    // The script is copied, not moved, because its text is read again for the preparation.
    Task<RenderCallPlan> planning = offMain([script = request.script, maxUnits](std::stop_token) {
        RenderCallPlan made;
        made.parts = script.parts(maxUnits);
        made.plan = ReadingPipeline::plan(made.parts);
        return made;
    });
    RenderCallPlan planned = co_await std::move(planning);
    // Placed before the preparation, so a cancelled call throws while there is no run to give
    // back.
    if ((co_await currentToken()).stop_requested()) throw CancellationError();

    const std::string manifestFile = renderCallChild(location.workDirectory, "manifest.json");
    const UUID run = UUID::random();
    const std::string text = request.script.text();
    std::optional<ReadingAudioRenderer::Settings> settings = pipeline.renderer().renderSettings(request.voiceIdentifier);

    ReadingPrepare::Request preparing;
    preparing.directory = location.workDirectory;
    preparing.output = location.output;
    preparing.resume = request.resume;
    preparing.text = text;
    preparing.expected = std::move(planned.plan);
    preparing.voiceIdentifier = request.voiceIdentifier;
    preparing.rate = request.rate;
    preparing.metadata = request.metadata;
    preparing.settings = std::move(settings);
    preparing.run = run;
    preparing.fault = pipeline.hooks().initializationFault;
    // An error from the preparation leaves this function directly, since the release further down
    // needs a prepared run. The optional lets this copy be dropped before the release is awaited.
    std::optional<ReadingPrepare::Prepared> prepared =
        co_await ReadingPrepare::prepareOffMain(pipeline.env(), std::move(preparing));

    const std::string temporary = joinFile(location.output, prepared->key, run);
    std::optional<ReadingResult> result;
    std::exception_ptr failure;
    {
        // The render's own copy of the run goes with its task, before the
        // release below.
        std::optional<Task<ReadingResult>> rendering;
        try {
            // The run is copied because the release still needs it, while the parts and callbacks
            // are moved as they are not used again. Building the request may throw too, so it
            // stands inside the try block and the release still runs.
            rendering.emplace(ReadingRender::renderPrepared(
                pipeline, ReadingRender::Request{*prepared, std::move(planned.parts), request.voiceIdentifier,
                                                 request.rate, request.metadata, location, manifestFile, temporary,
                                                 std::move(request.progress), std::move(request.partMade)}));
        } catch (...) {
            failure = std::current_exception();
        }
        if (rendering) {
            try {
                result = co_await std::move(*rendering);
            } catch (...) {
                // Stored, not passed on, because the release has to be awaited first and co_await
                // is not allowed in a handler.
                failure = std::current_exception();
            }
        }
    }

    // The release runs whatever happened; the directory lock is dropped with
    // the last copy of the run, off the awaiting executor too.
    const SystemEnv* const env = &pipeline.env();
    Task<void> releasing = offMain([env, held = std::move(*prepared), temporary](std::stop_token) mutable {
        ReadingOutputSteps::release(*env, held, temporary);
        // Lets go of the run on the worker. Otherwise it would last until the lambda is destroyed,
        // on whatever thread that happens.
        held = ReadingPrepare::Prepared{};
    });
    // Moving out of the optional leaves it holding a moved-from run, so it is emptied explicitly.
    prepared.reset();
    co_await std::move(releasing);

    if (failure) std::rethrow_exception(failure);
    // Without a stored failure the render has returned, so result holds a value here.
    co_return std::move(*result);
}

}  // namespace auren::ReadingRenderCall
