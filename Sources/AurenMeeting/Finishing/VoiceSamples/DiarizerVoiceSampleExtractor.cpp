/*
 * Gets voice embeddings for chosen speaker turns by rendering one track of a finished recording to
 * a temporary file and diarizing it again. turnEmbeddings first refuses what cannot work: an
 * active session, deleted audio, changed models or settings, too little disk space. It then
 * renders, diarizes, maps the times back and matches the result to the turns. A guard object
 * deletes the render folder when the call ends, and removeStaleRenders sweeps up folders that
 * outlived their call, recognising them by the same name prefix.
 */
#include "AurenMeeting/Finishing/VoiceSamples/DiarizerVoiceSampleExtractor.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "AurenAudio/Rendering/RenderTimeMap.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

namespace {

// Built at first use; the language makes that first construction happen once even when threads
// race to it.
const Log& voiceExtractorLog() {
    static const Log instance("profiles");
    return instance;
}

// Whole seconds from `modified` to `now`, truncated toward zero; worked out
// on seconds so that a file time beyond the range of a Date cannot overflow
// (one too old to count gives the largest age).
std::int64_t voiceRenderAgeSeconds(Date now, const struct timespec& modified) {
    // Flooring, unlike truncating, leaves a fraction that is never negative, even for times before
    // the epoch, so it can be compared with tv_nsec.
    const auto nowSeconds = std::chrono::floor<std::chrono::seconds>(now);
    const std::int64_t nowNanoseconds = (now - nowSeconds).count();
    std::int64_t age = 0;
    if (__builtin_sub_overflow(static_cast<std::int64_t>(nowSeconds.time_since_epoch().count()),
                               static_cast<std::int64_t>(modified.tv_sec), &age)) {
        // The subtraction overflows upward only for a negative file time. Otherwise the file lies
        // too far in the future, and the smallest age marks it as new.
        return modified.tv_sec < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    // Borrows a second when the fractions run the other way: now 10.2 and modified 7.9 give 10 - 7
    // = 3, corrected to 2 for a true age of 2.3.
    if (age > 0 && nowNanoseconds < modified.tv_nsec) --age;
    // The mirror case for a file time in the future: now 7.9 and modified 10.2 give -3, corrected
    // to -2 for a true age of -2.3.
    if (age < 0 && nowNanoseconds > modified.tv_nsec) ++age;
    return age;
}

// Removes the render folder of one call however the call ends.
struct VoiceRenderFolderRemoval {
    // These are references, so the folder path and the remover must outlive the guard.
    const std::filesystem::path& folder;
    const DiarizerVoiceSampleExtractor::RemoveTree& removeTree;
    void (*remove)(const std::filesystem::path&, const DiarizerVoiceSampleExtractor::RemoveTree&) noexcept;
    ~VoiceRenderFolderRemoval() { remove(folder, removeTree); }
};

}  // namespace

DiarizerVoiceSampleExtractor::DiarizerVoiceSampleExtractor(std::shared_ptr<SpeakerDiarizer> diarizer,
                                                           std::filesystem::path temporaryDirectory,
                                                           std::shared_ptr<const FreeSpaceProvider> freeSpace,
                                                           std::map<std::string, std::string> expectedConfiguration,
                                                           const SystemEnv& env, RemoveTree removeTree)
    : diarizer_(std::move(diarizer)),
      temporaryDirectory_(std::move(temporaryDirectory)),
      freeSpace_(std::move(freeSpace)),
      expectedConfiguration_(std::move(expectedConfiguration)),
      env_(env),
      removeTree_(std::move(removeTree)) {}

std::uintmax_t DiarizerVoiceSampleExtractor::systemRemoveTree(const std::filesystem::path& folder,
                                                              std::error_code& error) {
    return std::filesystem::remove_all(folder, error);
}

std::vector<TurnEmbedding> DiarizerVoiceSampleExtractor::turnEmbeddings(const std::filesystem::path& session,
                                                                        const std::string& track,
                                                                        const std::vector<TurnRef>& turns,
                                                                        std::stop_token stop) {
    // No turns means no work and no checks: the result is empty even for an unknown track or an
    // active session.
    if (turns.empty()) return {};
    // The track also becomes part of the render's file name, for example mic-16k.caf, so no other
    // text may get past here.
    if (track != "mic" && track != "system") throw AurenError::invalidInput("The track must be mic or system.");
    const SystemEnv& env = env_;
    if (SessionArchive::isActive(session, env)) {
        throw AurenError::unavailable("This meeting is still recording. Stop it before learning voices.");
    }
    const SessionManifest manifest = SessionArchive::readManifest(session, env);
    if (AudioDeletedRecord::isDeleted(session, manifest.id, env)) {
        throw AurenError::unavailable("The recording's audio was deleted, so this voice can't be learned.");
    }
    // Both checks come before the render, so a refusal costs no rendering or diarizing and leaves
    // no folder behind.
    const std::optional<SpeakerCountHint> hint = checkedHint(session, manifest);
    requireRoom(manifest, track);
    if (stop.stop_requested()) throw CancellationError();

    const std::filesystem::path folder = temporaryDirectory_ / (std::string(renderPrefix) + newUUIDString());
    // Set up before rendering starts, so a failed render, a diarizer error or a cancellation also
    // deletes the folder. It must stay below the folder variable, which is then destroyed after
    // it.
    const VoiceRenderFolderRemoval removal{folder, removeTree_, &DiarizerVoiceSampleExtractor::remove};
    const RenderedTrack rendered = TrackRenderer::render({.session = session,
                                                          .manifest = manifest,
                                                          .track = track,
                                                          .to = folder / (track + "-16k.caf"),
                                                          .compressGapsLongerThan = compressGapsLongerThan,
                                                          .keptSilence = keptSilence,
                                                          .stop = stop,
                                                          .env = env});
    if (stop.stop_requested()) throw CancellationError();
    const DiarizerOutput output =
        diarizer_->diarize(DiarizationRequest{rendered.url, track, hint}, [](double) {}, stop);
    // The diarizer heard a render whose long gaps were shortened, so its times run on the render's
    // clock. They must be mapped back before they are compared with the requested turns, or turns
    // after a shortened gap would meet the wrong speech.
    const DiarizerOutput mapped = RenderTimeMap::map(output, rendered.timeMap);
    std::vector<TurnEmbedding> embeddings = VoiceEnrollment::turnEmbeddings(turns, mapped.segments, mapped.windows);
    voiceExtractorLog().info(
        "Session %{public}s: extracted %{public}ld of %{public}ld requested turn embeddings on %{public}s",
        {manifest.id, std::to_string(embeddings.size()), std::to_string(turns.size()), track});
    return embeddings;
}

std::optional<SpeakerCountHint> DiarizerVoiceSampleExtractor::checkedHint(const std::filesystem::path& session,
                                                                          const SessionManifest& manifest) const {
    const SystemEnv& env = env_;
    const std::optional<SpeakerHead> head = SessionSpeakerStore::readHead(session, env);
    // A session without a speaker head has no run to compare with, so the model and settings
    // checks are skipped too.
    if (!head) return std::nullopt;
    const DiarizationRun run = SessionSpeakerStore::readRun(head->runID, session, env);
    if (run.engine && run.engine->embeddingModel != diarizer_->engineInfo().embeddingModel) {
        throw AurenError::unavailable(
            "The speaker models changed since this meeting was labelled, so its voices can't be learned. Label its "
            "speakers again first.");
    }
    // A run without engine details passes the model check above but counts as having no settings,
    // so it is refused as soon as one setting is expected.
    static const std::map<std::string, std::string> noConfiguration;
    const std::map<std::string, std::string>& configuration = run.engine ? run.engine->configuration : noConfiguration;
    // Only the expected keys are compared; further settings in the run do not matter. A missing
    // key counts as a different value.
    for (const auto& [key, value] : expectedConfiguration_) {
        const auto found = configuration.find(key);
        if (found == configuration.end() || found->second != value) {
            throw AurenError::unavailable(
                "This meeting's speakers were labelled again with other settings while the voice was being learned. "
                "Try again.");
        }
    }
    return speakerHint(run, session, manifest, env);
}

void DiarizerVoiceSampleExtractor::requireRoom(const SessionManifest& manifest, const std::string& track) const {
    double seconds = 0;
    try {
        // Uses the same two gap settings as the render itself; with others the estimate would be
        // for a file of another length.
        seconds = TrackRenderer::renderedSeconds(manifest, track, compressGapsLongerThan, keptSilence);
    } catch (const AurenError&) {
        // A render that cannot be planned has no length; rendering it fails
        // with the planner's error.
        seconds = 0;
    }
    std::int64_t available = 0;
    try {
        available = freeSpace_->availableBytes(temporaryDirectory_);
    } catch (const CancellationError&) {
        // Must come before the catch-all below, which would otherwise take a cancellation for an
        // unknown free space and let the work go on.
        throw;
    } catch (...) {
        // An unknown free space skips the check.
        return;
    }
    // An infinite or NaN length never fits. An exact fit passes, and a length of 0 still needs the
    // spare bytes to be free.
    const bool fits = std::isfinite(seconds) && seconds >= 0 &&
                      seconds * renderBytesPerSecond + spareDiskBytes <= static_cast<double>(available);
    if (!fits) throw AurenError::unavailable("Not enough disk space to learn this voice. Free some space, then try again.");
}

std::optional<SpeakerCountHint> DiarizerVoiceSampleExtractor::speakerHint(const DiarizationRun& run,
                                                                          const std::filesystem::path& session,
                                                                          const SessionManifest& manifest,
                                                                          const SystemEnv& env) {
    const MeetingInfo meeting = SessionFiles::meetingInfo(session, manifest, env);
    // Counts only tracks the run really diarized; tracks with another policy do not add to the
    // number behind the hint.
    const auto diarized = std::count_if(run.tracks.begin(), run.tracks.end(), [](const TrackDiarization& track) {
        return std::holds_alternative<TrackPolicy::Diarized>(track.policy.value);
    });
    return SpeakerAnalysis::speakerHint(std::nullopt, meeting, static_cast<std::int64_t>(diarized));
}

// Runs from the guard's destructor, possibly while another exception is on its way, so a failure
// is logged and never replaces the call's own result or error. The remover has to report through
// the error code, since an exception leaving a noexcept function ends the program.
void DiarizerVoiceSampleExtractor::remove(const std::filesystem::path& folder, const RemoveTree& removeTree) noexcept {
    std::error_code error;
    removeTree(folder, error);
    // A folder that is already gone is what was wanted, so it is not logged.
    if (error && error != std::errc::no_such_file_or_directory) {
        voiceExtractorLog().error("Cannot delete a temporary voice render; it is removed on a later launch: %{private}s",
                                  {error.message()});
    }
}

std::int64_t DiarizerVoiceSampleExtractor::removeStaleRenders(const std::filesystem::path& folder, Date now,
                                                              const RemoveTree& removeTree) noexcept {
    // Names are gathered before deleting begins, so the folder is not changed while it is being
    // iterated.
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    // A listing that broke off midway is dropped whole: nothing is deleted from a partial list.
    if (error) {
        voiceExtractorLog().error("Cannot look for leftover voice renders: %{public}s",
                                  {ProcessSpawner::logCategory(std::system_error(error))});
        return 0;
    }
    // Directory order is unspecified; sorting makes it predictable which folders are handled
    // before the limit stops the sweep.
    std::sort(names.begin(), names.end());
    std::int64_t deleted = 0;
    for (const std::string& name : names) {
        // Prefix and remainder must both fit, so other items in this shared folder are left alone.
        if (!name.starts_with(renderPrefix) || !SessionArchive::validToken(std::string_view(name).substr(renderPrefix.size()))) {
            continue;
        }
        // Only successful deletions count toward the limit; skipped and failed folders do not.
        // What remains waits for another sweep.
        if (deleted >= rendersPerSweep) break;
        const std::filesystem::path path = folder / name;
        struct stat status {};
        // lstat describes the entry itself, so a symbolic link with a matching name is skipped
        // instead of being followed to its target.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        // The age is in whole seconds and must exceed the limit: a folder 0.9 seconds past it
        // still counts as at the limit and stays. This spares young folders, which a running call
        // may still be using.
        if (voiceRenderAgeSeconds(now, status.st_mtim) <= staleRenderSeconds) continue;
        std::error_code removal;
        const std::uintmax_t removed = removeTree(path, removal);
        if (!removal) {
            // Zero removed entries without an error means the folder vanished in the meantime, so
            // this sweep does not count it as its own.
            if (removed > 0) ++deleted;
        } else if (removal != std::errc::no_such_file_or_directory) {
            voiceExtractorLog().error("Cannot delete a leftover voice render: %{private}s", {removal.message()});
        }
    }
    if (deleted >= 1) voiceExtractorLog().notice("Deleted %{public}ld leftover voice renders", {std::to_string(deleted)});
    return deleted;
}

}  // namespace auren
