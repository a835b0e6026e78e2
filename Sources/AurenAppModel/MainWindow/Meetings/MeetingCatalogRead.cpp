/*
 * Builds one snapshot of the meetings list by running a chain of replaceable reads over a folder.
 * The rows come first, because every later step except the free space goes through them: recorded
 * lengths, people, stale files, exports and progress. Results are keyed by session ID, so a
 * missing entry means nothing was found for that row. The people read once per run serve both the
 * speaker names of the rows and the export comparison. Listing, people and export failures are
 * caught where they happen, so one of them does not end the run.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingCatalogRead.hpp"

#include <cmath>
#include <unordered_set>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"
#include "AurenMeeting/Finishing/Summary/TranscriptFilesCache.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingProcessingProgress.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren::MeetingCatalogRead {

// The reads hold `env` by reference but their folder by value, so `supportRoot` may go away after
// this call while `env` may not.
Dependencies Dependencies::live(const SystemEnv& env, const std::filesystem::path& supportRoot) {
    Dependencies made;
    made.list = [&env](const std::filesystem::path& root, Date now, SessionCatalogCache& cache) {
        return SessionCatalog::list(root, now, env, &cache);
    };
    made.checkLanguages = [&env](std::vector<SessionSummary> rows, std::stop_token stop) {
        return SessionCatalog::checkingLanguageModels(std::move(rows), LanguageDetectionDependencies::live(), env,
                                                      stop);
    };
    // The store is made anew on each call, and all three answers come from that same store object.
    made.people = [&env, folder = supportRoot / "Speakers"] {
        const SpeakerProfileStore store(folder, env);
        return People{VoiceProfileService::profileNames(store), VoiceProfileService::recognitionAllowed(store),
                      VoiceProfileService::ownName(store)};
    };
    made.exportsMatchLabels = [&env](const std::filesystem::path& session, const People& people) {
        return SessionExports::filesMatchLabels(session, people.profileNames, people.applyRecognition,
                                                people.ownName, env);
    };
    made.progress = [&env](const std::filesystem::path& session) {
        return MeetingProcessingProgress::read(session, env);
    };
    made.recordedSeconds = [&env](const std::filesystem::path& session) -> std::optional<double> {
        // A status that throws and a status that is absent both end as nothing, which leaves the
        // saved length as it is.
        try {
            const std::optional<RecorderStatus> status = RecorderChannel::readStatus(session, env);
            if (status) return status->elapsedSeconds;
        } catch (const std::exception&) {
            // An unreadable status tells no length.
        }
        return std::nullopt;
    };
    made.freeBytes = [](const std::filesystem::path& folder) { return VolumeFreeSpace::statvfsMeasure(folder); };
    made.now = [&env] { return env.wallNow(); };
    return made;
}

Result run(const Request& request, const Dependencies& dependencies, std::stop_token stop) {
    Result result;
    // When listing or the language check throws, there are no rows at all, not the unchecked ones;
    // the loops below then have nothing to do and the free space is still measured.
    try {
        auto rows = dependencies.list(request.root, dependencies.now(), *request.catalogCache);
        result.sessions = dependencies.checkLanguages(std::move(rows), stop);
    } catch (const std::exception& error) {
        Log("meetings").error("The sessions folder %{private}s could not be listed: %{public}s",
                              {request.root.string(), error.what()});
    }
    if (dependencies.recordedSeconds) {
        for (auto& session : result.sessions) {
            // Both conditions are needed: a session in the recording state whose recorder is not
            // seen capturing keeps the length of its saved audio.
            if (session.state != SessionState::recording || session.liveness != RecorderLiveness::capturing) continue;
            const std::optional<double> recorded = dependencies.recordedSeconds(session.directory);
            // The length is only ever raised: with 60 s saved, a status of 75 gives 75, while 50,
            // NaN or infinity leave 60.
            if (recorded && std::isfinite(*recorded) && *recorded > session.savedSeconds) {
                session.savedSeconds = *recorded;
            }
        }
    }
    // The IDs of the listed sessions, used to drop entries of vanished meetings from both caches
    // once the rows have been gone through.
    std::unordered_set<std::string> ids;
    for (const auto& session : result.sessions) ids.insert(session.id);

    People people;
    // With empty people the rows are still processed, just without profile names or recognition.
    try {
        people = dependencies.people();
    } catch (const std::exception&) {
        people = People{};
    }
    for (const auto& session : result.sessions) {
        result.people[session.id] =
            request.peopleCache->people(session, people.profileNames, people.applyRecognition);
    }
    request.peopleCache->keep(ids);

    if (request.filesCache) {
        for (const auto& session : result.sessions) {
            // The state is tested first, so the files cache is asked only about finished meetings.
            if (MeetingSummarySchedule::isFinished(session.state) &&
                request.filesCache->state(session) == SessionExports::FilesState::stale) {
                result.staleFiles.insert(session.id);
            }
        }
        request.filesCache->keep(ids);
    }

    for (const auto& session : result.sessions) {
        // Comparing exports is limited to marked sessions, as the answer serves only to clear a
        // mark.
        if (!request.pendingExports.contains(session.id)) continue;
        try {
            if (dependencies.exportsMatchLabels(session.directory, people)) result.exportsCurrent.insert(session.id);
        } catch (const std::exception&) {
            // Not known to match: the mark stays.
        }
    }

    for (const auto& session : result.sessions) {
        // A row is skipped only when all three signs of work are missing; an operation in
        // `running` counts even if the row itself does not show it yet.
        if (session.state != SessionState::processing && !session.jobInProgress &&
            !request.running.contains(session.id)) {
            continue;
        }
        if (auto progress = dependencies.progress(session.directory)) result.progress[session.id] = *progress;
    }

    result.freeBytes = dependencies.freeBytes(request.root);
    return result;
}

}  // namespace auren::MeetingCatalogRead
