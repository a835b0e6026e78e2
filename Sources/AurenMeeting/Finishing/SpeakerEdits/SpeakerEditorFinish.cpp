/*
 * Turns a batch that is already in the journal into the result its caller receives. The people
 * store first decides on sample refresh and recognition, then the meeting is reloaded, the exports
 * are rewritten if asked, and earlier journal doubts join the diagnostics. Reload and rewrite get
 * the same names, recognition choice and env. If either throws, the failure is logged and replaced
 * by an incomplete error, because the edits remain saved.
 */
#include <exception>
#include <optional>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/LearnedSampleInputs.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

namespace {

const Log& speakerFinishLog() {
    static const Log log("speakers");
    return log;
}

}  // namespace

SpeakerEditResult SpeakerEditor::finish(const Saved& saved, const std::filesystem::path& session,
                                        bool regenerateExports, const std::map<std::string, std::string>& profileNames,
                                        const SpeakerProfileStore* profiles, const SystemEnv& env) {
    // The order of the tests matters: the pointer and the optionals are dereferenced only once
    // known to be set. If one is missing, no refresh is asked for.
    const bool needsSampleRefresh =
        profiles && saved.sessionID && saved.before && saved.after &&
        VoiceProfileService::samplesAffected(*saved.before, *saved.after, *saved.sessionID, *profiles);
    const bool applyRecognition = !profiles || VoiceProfileService::recognitionAllowed(*profiles);
    const std::string count = std::to_string(saved.edits.size());

    // Optional so that it outlives the try block; past the catch, which always throws, it holds a
    // value.
    std::optional<SpeakerSessionSnapshot> snapshot;
    try {
        snapshot = SpeakerSessionSnapshot::load(session, profileNames, applyRecognition, env);
    } catch (...) {
        const std::string description = errorDescription(std::current_exception());
        speakerFinishLog().error("Saved %{public}ld speaker edits, then could not reload the session: %{private}s",
                                 {count, description});
        throw AurenError::incomplete("The speaker change was saved, but the speaker labels could not be reloaded: " +
                                     description);
    }
    // Runs only after a successful reload, so a failed reload leaves the exports untouched here.
    if (regenerateExports) {
        try {
            SessionExports::regenerate(session, profileNames, applyRecognition, {.summaries = {}, .env = env});
        } catch (...) {
            const std::string description = errorDescription(std::current_exception());
            speakerFinishLog().error("Saved %{public}ld speaker edits, then could not rewrite the exports: %{private}s",
                                     {count, description});
            throw AurenError::incomplete("The speaker change was saved, but the exports could not be rewritten: " +
                                         description + " Export the transcript again to update them.");
        }
    }

    // The append repairs a cut-off last line, so the journal as it was read
    // before the append also tells what was doubtful.
    SpeakerSnapshotDiagnostics beforeAppend;
    beforeAppend.unreadableLines = saved.journal.unreadableLines;
    beforeAppend.tornTail = saved.journal.tornTail;
    // Must come before the return, which moves the snapshot away.
    SpeakerSnapshotDiagnostics diagnostics = snapshot->diagnostics().merging(beforeAppend);
    return SpeakerEditResult(std::move(*snapshot), needsSampleRefresh, std::move(diagnostics));
}

}  // namespace auren
