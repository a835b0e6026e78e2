#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"
#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditDescriptions.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleRefresh.hpp"

// The one path by which the command line changes a meeting's speaker labels:
// a batch of edits, a link to a person or to the user, a rejected suggestion
// or an undo, saved through the speaker editor or the people service, with
// one result line per change, the exports and learned voice samples brought
// in step, and notes on what else the user should know. Everything the user
// sees is reported while the run goes on; the outcome only says whether
// something was saved and how the meeting looks afterwards.
namespace auren::SpeakerEditCommand {

// The edit source written into the edits a batch or an undo saves.
inline constexpr std::string_view source = "cli";
// Shown when voice samples cannot be computed.
inline constexpr std::string_view modelsMissing =
    "Speaker models are not installed, so voices can't be learned. Install them with murmel setup --speakers.";

// What a run changes.
struct Edit {
    std::vector<SpeakerEditAction> actions;
    bool operator==(const Edit&) const = default;
};
struct Link {
    std::string speakerID;
    ProfileTarget to;
    bool learnVoice = false;
    bool operator==(const Link&) const = default;
};
struct MarkSelf {
    std::string speakerID;
    bool learnVoice = false;
    bool operator==(const MarkSelf&) const = default;
};
struct Reject {
    std::string speakerID;
    std::string profileID;
    bool operator==(const Reject&) const = default;
};
struct Undo {
    bool operator==(const Undo&) const = default;
};
using Change = std::variant<Edit, Link, MarkSelf, Reject, Undo>;

// `env`: the file steps, locks and wall clock of the saves and the export
// rewrites.
struct Request {
    LoadedSpeakers loaded;
    Change change;
    std::reference_wrapper<const SystemEnv> env;
};

// One reported line: a result (standard output) or a remark beside it
// (standard error).
struct Message {
    enum class Kind { output, note };
    Kind kind = Kind::output;
    std::string text;

    static Message output(std::string text) { return {Kind::output, std::move(text)}; }
    static Message note(std::string text) { return {Kind::note, std::move(text)}; }

    bool operator==(const Message&) const = default;
};

struct Outcome {
    bool saved = false;
    std::optional<SpeakerSessionSnapshot> snapshot;  // present exactly when saved
};

using Report = std::function<void(const Message&)>;
// Person id → display name of every person with a voice sample learned from
// the meeting.
using Owners = std::map<std::string, std::string>;

// The context of one run. `makeExtractor` (called with the session folder
// only; null when voices cannot be computed) and `report` may be called from
// any thread.
struct Steps {
    const LoadedSpeakers& loaded;
    VoiceProfileService::VoiceSampleExtractorFactory makeExtractor;
    Report report;
    std::stop_token stop;
    std::reference_wrapper<const SystemEnv> env;

    // Saves a batch through the speaker editor (nothing written when it
    // changes nothing), one result line per action, then the follow-ups.
    Outcome save(const std::vector<SpeakerEditAction>& actions) const;
    // Takes back the newest batch, in one result line.
    Outcome undo() const;
    // Records that the speaker is not the person.
    Outcome reject(const std::string& speakerID, const std::string& profileID) const;
    // The edits an undo takes back, as the loaded view shows them.
    std::vector<SpeakerEdit> newestBatch() const;

    // ---- Follow-ups of a saved change ----------------------------------------

    // Rewrites the exports when asked and refreshes the samples when needed,
    // each even when the other failed, then notes removed samples and the
    // diagnostics; then throws one incomplete error naming every failure.
    // Cancellation ends it at once.
    void finishChange(bool needsSampleRefresh, bool rewritingExports, const Owners& owners,
                      const SpeakerSnapshotDiagnostics& diagnostics) const;
    // Rewrites the meeting's exports, noting each export the user edited and
    // that was kept under a new name; a failure is an incomplete error.
    void rewriteExports() const;
    // Brings the samples learned from the meeting in step when `needed`; a
    // failure other than cancellation is an incomplete error.
    void refreshSamplesIfNeeded(bool needed) const;
    // The people with a sample learned from this meeting; empty when the
    // store cannot be read.
    Owners sampleOwners() const;
    // Notes a calibration reset, and each earlier owner (by name) who lost
    // this meeting's sample.
    void noteRemovedSamples(const Owners& owners) const;
    // The result line of a link and its notes. Reading the people store
    // throws its error.
    void reportLink(const std::string& speakerID, const SpeakerSessionSnapshot& snapshot, bool learnVoice,
                    bool extractorAvailable) const;

    // For an edit that was saved but not finished (`error`, incomplete):
    // brings the samples in step, notes removed samples and throws `error`,
    // a longer incomplete error, or the cancellation.
    [[noreturn]] void finishUnfinishedSave(const AurenError& error, const Owners& owners) const;

    // Runs `body` (a save or its follow-ups); an incomplete error it throws
    // goes through finishUnfinishedSave.
    template <class Body>
    auto finishingUnfinished(const Owners& owners, Body&& body) const {
        try {
            return body();
        } catch (const AurenError& error) {
            if (error.kind() == AurenError::Kind::incomplete) finishUnfinishedSave(error, owners);
            throw;
        }
    }
    // A batch that changed nothing: its one line, then the sample refresh,
    // and the export rewrite an earlier change still owes (one killed before
    // it rewrote them).
    Outcome nothingChanged(const Owners& owners) const;
};

// Runs the change; every message is reported before it returns or throws.
// An incomplete error means the change was saved and a later step failed.
Outcome run(const Request& request, const VoiceProfileService::VoiceSampleExtractorFactory& makeExtractor,
            const Report& report, std::stop_token stop = {});

// "Your edited transcript.<extension> was kept as exports/<file name>."
std::string movedAsideNote(const std::filesystem::path& url);

// What learning the person's voice from the meeting came to.
std::string voiceNote(const SpeakerProfile& profile, const SpeakerProfileDatabase& database,
                      const SpeakerSessionSnapshot& snapshot, bool extractorAvailable);

}  // namespace auren::SpeakerEditCommand
