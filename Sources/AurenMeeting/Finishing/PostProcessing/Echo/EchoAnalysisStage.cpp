/*
 * Decides whether a call's microphone track contains echo of the system audio, and stores that
 * decision with the session. analyzeSession first tries a cheap verdict from the delay search over
 * the chunks, and only if that stays open renders both tracks and analyses them whole. Either way
 * the result ends in echoStageStore, which writes the record and the mask and returns them.
 * needed() and saved() look at what is already stored, and message() puts a record into words for
 * the user.
 */
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/ChunkEchoAudio.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoDelayWindowCache.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/RenderedEchoAudio.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::EchoAnalysisStage {

namespace {

const Log& echoStageLog() {
    static const Log log("postprocess");
    return log;
}

bool echoStageHasTrack(const SessionManifest& manifest, std::string_view track) {
    return std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                       [&](const auto& chunk) { return chunk.track == track; });
}

EchoMaskRecord::Frames echoStageFrames(const AcousticEchoMask& mask) {
    const auto bytes = mask.bytes();
    EchoMaskRecord::Frames frames;
    frames.count = mask.frameCount();
    frames.hopSeconds = AcousticEchoMask::hopSeconds;
    frames.firstCentreSeconds = AcousticEchoMask::firstCentreSeconds;
    // The hash covers the mask's bytes as they are, so the record can be matched to one particular
    // mask.
    frames.sha256 = SHA256::hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const auto& classes = mask.classes();
    // Only the echo and local classes are counted. Frames of another class show up in the total
    // count alone, and message() bases its percentage on these two.
    frames.echo = std::count(classes.begin(), classes.end(), static_cast<std::uint8_t>(AcousticEchoMask::FrameClass::echo));
    frames.local = std::count(classes.begin(), classes.end(), static_cast<std::uint8_t>(AcousticEchoMask::FrameClass::local));
    return frames;
}

// Length is limited twice: the longer track's samples before the costly analysis, and the mask's
// frames after it. Exceeding either gives the verdict tooLong with neither delay nor mask.
EchoAnalysis::Result echoStageRun(const RenderedTrack& microphone, const RenderedTrack& system,
                                  const std::function<void(double)>& progress, std::stop_token stop) {
    const RenderedEchoAudio microphoneAudio(microphone);
    const RenderedEchoAudio systemAudio(system);
    if (std::max(microphoneAudio.sampleCount(), systemAudio.sampleCount()) > EchoMaskStore::maximumSamples) {
        return EchoAnalysis::Result{EchoAnalysis::Verdict::tooLong, std::nullopt, std::nullopt};
    }
    EchoAnalysis::Result result = EchoAnalysis::analyze(microphoneAudio, &systemAudio, progress, std::move(stop));
    if (result.mask && result.mask->frameCount() > EchoMaskStore::maximumFrames) {
        return EchoAnalysis::Result{EchoAnalysis::Verdict::tooLong, std::nullopt, std::nullopt};
    }
    return result;
}

// "%.1f" of a delay, whatever the locale.
std::string echoStageMilliseconds(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // A value with too many digits for the buffer makes to_chars fail, and the text becomes vague
    // instead of truncated. 12.34 gives "12.3 ms".
    if (written.ec != std::errc()) return "some time";
    return std::string(buffer, written.ptr) + " ms";
}

// Removes derived/ when the render of the session ends, however it ends.
struct EchoStageDerivedCleanup {
    // These are references, so the session path, its id and the environment must outlive the
    // guard.
    const std::filesystem::path& session;
    const std::string& sessionID;
    const SystemEnv& env;
    ~EchoStageDerivedCleanup() {
        // An exception leaving a destructor would end the program, so a failed removal is only
        // logged.
        try {
            AtomicFile::removeTree({"derived"}, session, env);
        } catch (...) {
            echoStageLog().error("Session %{public}s: cannot delete derived/: %{private}s",
                                 {sessionID, errorDescription(std::current_exception())});
        }
    }
};

}  // namespace

// Looks at the microphone only. A call without system audio still applies, and analyzeSession then
// stores a result without rendering.
bool applies(const MeetingInfo& meeting, const SessionManifest& manifest) {
    return meeting.mode == MeetingMode::call && echoStageHasTrack(manifest, "mic");
}

std::vector<std::string> renderTracks(const SessionManifest& manifest) {
    if (!echoStageHasTrack(manifest, "system")) return {};
    // The order matters: analyzeSession takes the first render as the microphone and the second as
    // the system audio.
    return {"mic", "system"};
}

// The answer is yes only for a call with both tracks, audio that has not been deleted and no
// stored analysis. Any error along the way, such as an unreadable manifest, answers no.
bool needed(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const SessionManifest manifest = SessionArchive::readManifest(session, env);
        const MeetingInfo meeting = SessionFiles::meetingInfo(session, manifest, env);
        if (!applies(meeting, manifest) || renderTracks(manifest).empty()) return false;
        if (AudioDeletedRecord::isDeleted(session, manifest.id, env)) return false;
        // The state `newer` also answers no, so a stored analysis that reports itself unavailable
        // does not prompt another one.
        return saved(session, manifest, env).state == Saved::State::missing;
    } catch (...) {
        return false;
    }
}

// Does not throw for a failed read: apart from `unavailable`, which has its own state, a failure
// is logged and gives the same default result as having nothing stored.
Saved saved(const std::filesystem::path& session, const SessionManifest& manifest, const SystemEnv& env) {
    try {
        auto stored = EchoMaskStore::current(session, manifest, env);
        if (!stored) return Saved{};
        return Saved{Saved::State::current, std::move(stored)};
    } catch (const AurenError& error) {
        // Kept apart from other errors and not logged, so that callers can tell an analysis they
        // cannot use from an absent or damaged one.
        if (error.kind() == AurenError::Kind::unavailable) return Saved{Saved::State::newer, std::nullopt};
        echoStageLog().error("Session %{public}s: cannot read the echo analysis: %{private}s",
                             {manifest.id, error.what()});
        return Saved{};
    } catch (...) {
        echoStageLog().error("Session %{public}s: cannot read the echo analysis: %{private}s",
                             {manifest.id, errorDescription(std::current_exception())});
        return Saved{};
    }
}

namespace {

// Stores what the check decided, which took `seconds`.
EchoMaskStore::Stored echoStageStore(const std::filesystem::path& session, const SessionManifest& manifest,
                                     EchoAnalysis::Result result, double seconds, const SystemEnv& env) {
    EchoMaskRecord record;
    record.sessionID = manifest.id;
    record.analysisVersion = EchoAnalysis::version;
    record.audio = EchoMaskStore::audioKey(manifest);
    record.createdAt = env.wallNow();
    record.verdict = result.verdict;
    record.delay = result.delay;
    // A verdict without a mask leaves the record's frames empty, and message() then leaves out the
    // percentage.
    if (result.mask) record.frames = echoStageFrames(*result.mask);
    record.seconds = seconds;
    // Writing comes before the moves below, which empty the record and the mask. If it throws,
    // nothing is returned to the caller.
    EchoMaskStore::write(record, result.mask, session, env);
    echoStageLog().notice("Session %{public}s: echo analysis %{public}s in %{public}f s",
                          {manifest.id, std::string(EchoAnalysis::rawValue(record.verdict)), std::to_string(seconds)});
    // The mask is written as the analysis made it, with the delay kept in the record. The returned
    // mask has the delay attached.
    if (result.mask) result.mask = result.mask->withDelay(record.delay);
    return EchoMaskStore::Stored{std::move(record), std::move(result.mask)};
}

// The verdict of the delay search over the session's chunks, without
// rendering the tracks, when it leaves no doubt: the call was silent in every
// window it examined (no system audio), or the windows' delays make no delay
// line the analysis accepts (no echo: the analysis of the render, which
// searches the same windows of the same samples, stops there too). Nothing
// when the search examined no window, the tracks are too long, or the
// windows agree on a delay; then the tracks are rendered and analysed whole.
std::optional<EchoAnalysis::Result> echoStageFirstPass(const SessionRequest& request) {
    // Both tracks use the same gap settings as the renders in analyzeSession, which is what lets a
    // verdict found here stand for the rendered audio too.
    const ChunkEchoAudio microphone(request.session, request.manifest, "mic", renderGapSeconds, renderKeptSilence,
                                    request.env);
    const ChunkEchoAudio system(request.session, request.manifest, "system", renderGapSeconds, renderKeptSilence,
                                request.env);
    if (std::max(microphone.sampleCount(), system.sampleCount()) > EchoMaskStore::maximumSamples) return std::nullopt;
    std::unique_ptr<EchoAnalysis::KnownDelayWindows> known;
    // The window cache is optional. Without one, `known` stays null and the search gets no windows
    // from earlier.
    if (request.windows) known = request.windows->known(request.session, microphone, system);
    const EchoAnalysis::DelaySearch search = EchoAnalysis::delayWindows(microphone, system, known.get(), request.stop);
    // Has to come before the test for empty windows: a search that examined nothing also returns
    // no windows, but says nothing about the system audio. Five windows examined and none returned
    // does mean silence.
    if (search.total < 1) return std::nullopt;
    if (search.windows.empty()) return EchoAnalysis::Result{EchoAnalysis::Verdict::noSystemAudio, std::nullopt, std::nullopt};
    const EchoAnalysis::DelayFit fit = EchoAnalysis::fitDelay(search.windows);
    const double seconds = static_cast<double>(microphone.sampleCount()) / static_cast<double>(EchoAnalysis::sampleRate);
    // An accepted fit points to echo, and that needs the full analysis to build a mask, so no
    // verdict is given here.
    if (EchoAnalysis::accepts(fit, seconds)) return std::nullopt;
    // The rejected fit goes along and is stored as the record's delay, even though the verdict is
    // noEcho.
    return EchoAnalysis::Result{EchoAnalysis::Verdict::noEcho, fit, std::nullopt};
}

}  // namespace

// Without system audio no analysis runs, and the default result is stored as it stands;
// analyzeSession relies on this for sessions with nothing to render. System audio without a
// microphone is a caller's error and throws.
EchoMaskStore::Stored analyze(const Request& request) {
    const SystemEnv& env = request.env;
    const auto started = env.bootNow();
    EchoAnalysis::Result result;
    if (request.system) {
        if (!request.microphone) {
            throw AurenError::invalidInput("The microphone audio was not prepared for the echo analysis.");
        }
        result = echoStageRun(*request.microphone, *request.system, request.progress, request.stop);
    }
    const double seconds = std::chrono::duration<double>(env.bootNow() - started).count();
    return echoStageStore(request.session, request.manifest, std::move(result), seconds, env);
}

// Errors and cancellation pass through to the caller. Once rendering has begun, derived/ is
// removed on every way out.
EchoMaskStore::Stored analyzeSession(const SessionRequest& request) {
    const std::filesystem::path& session = request.session;
    const SessionManifest& manifest = request.manifest;
    const auto tracks = renderTracks(manifest);
    if (tracks.empty()) return analyze({.session = session, .manifest = manifest, .env = request.env});
    // Most calls without echo are told from the delay search's few windows.
    if (std::optional<EchoMaskStore::Stored> decided = decideFromChunks(request)) return std::move(*decided);
    // Leftovers in derived/ go before the free space is measured, so the room they took counts as
    // available.
    AtomicFile::removeTree({"derived"}, session, request.env);
    // Lives until the function returns, so the rendered files are still there while analyze()
    // reads them in the return statement.
    const EchoStageDerivedCleanup cleanup{session, manifest.id, request.env};
    double renderedSeconds = 0;
    for (const auto& track : tracks) {
        renderedSeconds += TrackRenderer::renderedSeconds(manifest, track, renderGapSeconds, renderKeptSilence);
    }
    std::optional<std::int64_t> available;
    try {
        available = request.freeSpace.get().availableBytes(session / "derived");
    } catch (...) {
        // If the space cannot be measured, the check below is skipped and rendering is attempted.
        available.reset();
    }
    if (available) {
        // A second of 16-bit mono audio at 16 kHz takes 32,000 bytes. Both tracks count, as both
        // files exist at once: two tracks of 1800 s need 115,200,000 bytes plus the spare.
        const double needed = renderedSeconds * 32'000 + spareDiskBytes;
        // The finite test is needed because a comparison with NaN is false and would let the
        // render through.
        if (!std::isfinite(renderedSeconds) || renderedSeconds < 0 || needed > static_cast<double>(*available)) {
            throw AurenError::unavailable("Not enough disk space to prepare the audio. Free some space, then try again.");
        }
    }
    std::vector<RenderedTrack> rendered;
    for (const auto& track : tracks) {
        if (request.progress) {
            request.progress(track == "mic" ? "Preparing the microphone audio…" : "Preparing the system audio…");
        }
        rendered.push_back(TrackRenderer::render({.session = session,
                                                  .manifest = manifest,
                                                  .track = track,
                                                  .to = SessionPaths::render(track, session),
                                                  .compressGapsLongerThan = renderGapSeconds,
                                                  .keptSilence = renderKeptSilence,
                                                  .stop = request.stop,
                                                  .env = request.env}));
    }
    if (request.progress) request.progress("Finding microphone echo…");
    // The time stored with this result covers the analysis only, since analyze() starts its own
    // clock after the renders are done.
    return analyze({.session = session,
                    .manifest = manifest,
                    .microphone = rendered.at(0),
                    .system = rendered.at(1),
                    .stop = request.stop,
                    .env = request.env});
}

// Returns nothing, and stores nothing, when the first pass leaves the question open. A verdict is
// stored at once, with the time the search took.
std::optional<EchoMaskStore::Stored> decideFromChunks(const SessionRequest& request) {
    const auto started = request.env.get().bootNow();
    std::optional<EchoAnalysis::Result> decided = echoStageFirstPass(request);
    if (!decided) return std::nullopt;
    const double seconds = std::chrono::duration<double>(request.env.get().bootNow() - started).count();
    return echoStageStore(request.session, request.manifest, std::move(*decided), seconds, request.env);
}

// The three verdicts without echo return a fixed explanation. Only `echo` goes on to the text with
// delay and percentage.
std::string message(const EchoMaskRecord& record) {
    switch (record.verdict) {
        case EchoAnalysis::Verdict::noEcho:
            return "The microphone did not pick up the call (headphones?), so nothing is hidden as echo.";
        case EchoAnalysis::Verdict::noSystemAudio:
            return "The meeting has no system audio, so the microphone has no echo of it.";
        case EchoAnalysis::Verdict::tooLong:
            // Integer division gives whole hours, rounded down: at 16,000 samples a second, a
            // limit of 230,400,000 samples would read as 4 hours.
            return "The call is longer than the echo check handles (" +
                   std::to_string(EchoMaskStore::maximumSamples / EchoAnalysis::sampleRate / 3600) +
                   " hours), so nothing is hidden as echo.";
        case EchoAnalysis::Verdict::echo: break;
    }
    std::string delay = "some time";
    if (record.delay) {
        // Uses the delay at the start of the recording, position 0. A missing or non-finite value
        // keeps the vague wording.
        if (const auto start = record.delay->milliseconds(0); start && std::isfinite(*start)) {
            delay = echoStageMilliseconds(*start);
        }
    }
    const std::string lead = "Microphone echo found, " + delay + " behind the call";
    // Missing or negative counts leave out the percentage, not the whole message.
    if (record.frames && record.frames->echo >= 0 && record.frames->local >= 0) {
        const double echo = static_cast<double>(record.frames->echo);
        const double total = echo + static_cast<double>(record.frames->local);
        // Guards against dividing zero by zero when no frame was echo or local. With 300 echo and
        // 100 local frames the text says 75 %.
        if (total > 0) {
            const auto percent = static_cast<std::int64_t>(std::round(echo / total * 100));
            return lead + ": " + std::to_string(percent) + " % of the microphone's sound is echo.";
        }
    }
    return lead + ".";
}

}  // namespace auren::EchoAnalysisStage
