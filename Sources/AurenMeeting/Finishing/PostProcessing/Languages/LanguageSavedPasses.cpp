/*
 * Keeps each finished language pass as a transcript revision paired with a journal event, and
 * finds it again on a later run. Saving writes the revision and then the event inside one
 * maintenance archive; finding walks the journal from its newest event back and opens the
 * transcript an event names. The journal is therefore the index, and a revision without its event
 * is not found. Events up to the newest recovery are disregarded.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::LanguageStage {

namespace {

// The sequence of the newest "archiveRecovered" event; 0 without one.
std::int64_t lastSavedPassRecovery(const std::vector<ArchiveEvent>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event)
        if (event->kind == MeetingEventKind::archiveRecovered) return event->sequence;
    return 0;
}

}  // namespace

std::map<std::string, std::string> passDetails(const Transcript& pass, const std::vector<std::string>& tracks,
                                               const SessionManifest& manifest) {
    double seconds = 0;
    std::string joined;
    for (const std::string& track : tracks) {
        seconds += manifest.audioSeconds(track, -std::numeric_limits<double>::infinity());
        if (!joined.empty()) joined += ",";
        joined += track;
    }
    return {{"transcriptID", pass.id},
            {"language", pass.locale},
            {"tracks", joined},
            {"seconds", NumberText::describe(seconds)}};
}

void savePass(const Transcript& pass, const std::vector<std::string>& tracks, const Request& request,
              std::stop_token stop) {
    const auto details = passDetails(pass, tracks, request.manifest);
    SessionArchive::withMaintenanceArchive(
        request.session, *request.lease,
        [&](const std::shared_ptr<SessionArchive>& archive) {
            if (stop.stop_requested()) throw CancellationError();
            // The revision goes in before the event that names it, so a failure between the two
            // leaves an unannounced transcript and not an event that points at nothing.
            archive->saveTranscriptRevision(pass);
            archive->recordEvent(MeetingEventKind::languagePass, details);
        },
        request.env);
}

std::optional<Transcript> savedPass(const std::string& language, const std::vector<ArchiveEvent>& events,
                                    const std::filesystem::path& session, const SessionManifest& manifest,
                                    bool expectsWords, const SystemEnv& env) {
    const std::int64_t lastRecovery = lastSavedPassRecovery(events);
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        // With a recovery at sequence 40, a pass journaled at 38 is passed over and one at 41 is
        // considered. Without a recovery the bound is 0.
        if (event->sequence <= lastRecovery || event->kind != MeetingEventKind::languagePass) continue;
        const auto eventLanguage = event->details.find("language");
        const auto id = event->details.find("transcriptID");
        if (eventLanguage == event->details.end() || id == event->details.end()) continue;
        if (DictationLanguage::identifier(eventLanguage->second) != language) continue;
        std::optional<Transcript> pass = SessionFiles::transcriptIfReadable(id->second, session, env);
        if (!pass) continue;
        // A misfit moves on to the next older event, so an older pass can still serve when the
        // newest is wordless or from another backend. A set `languages` marks a merged transcript,
        // which is not the pass of one language.
        if (DictationLanguage::identifier(pass->locale) != language || pass->languages ||
            pass->backend != manifest.backend || (expectsWords && !hasWords(pass->segments)))
            continue;
        return pass;
    }
    return std::nullopt;
}

}  // namespace auren::LanguageStage
