/*
 * Checks which actions a meeting in the list offers, given its summary row, whether it is in use
 * and whether it has an export. Most tests start from one finished row, change the few fields a
 * case is about and compare the result with a table. The full set from enabled is checked first,
 * then the single rules behind renaming, recovery, labelling, deleting audio and cleaning up.
 * Where a rule has a predicate of its own, the test asks both it and enabled, so the two cannot
 * drift apart. The last test covers isLive for all combinations of state and liveness.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"

namespace auren {
namespace MeetingActionPolicyTests {

using Action = MeetingActionPolicy::Action;
using Actions = std::set<Action>;

// A finished, labelled meeting with a transcript, audio and derived files;
// nobody holds it.
SessionSummary finished() {
    // These values are what the tables below rely on: four chunks allow deleting audio, 2048
    // derived bytes allow cleaning up, the transcript id allows saving, and an exited recorder
    // holds nothing. Changing one shifts the expected sets of many cases at once.
    SessionSummary row;
    row.id = "A1B2C3D4-0000-4000-8000-000000000001";
    row.name = "Standup";
    row.state = SessionState::complete;
    row.manifestStatus = "complete";
    row.chunkCount = 4;
    row.transcriptID = "T1";
    row.speakerState = SpeakerLabelState::labelled;
    row.runID = "R1";
    row.liveness = RecorderLiveness::exited;
    row.derivedBytes = 2048;
    return row;
}

// Used only in failure messages. The names come out in the set's order, that of the enum's values,
// so two printed sets are easy to compare.
std::string describe(const Actions& actions) {
    std::string text;
    for (const auto action : actions) text += std::string(rawValue(action)) + " ";
    return text;
}

// The list is compared as a whole, so adding, removing or moving an action fails here as well as
// renaming one.
TEST(MeetingActionPolicy, ActionsKeepTheirRawValuesAndOrder) {
    std::vector<std::string> raw;
    for (const auto& entry : allCases<Action>()) raw.emplace_back(entry.rawValue);
    EXPECT_EQ(raw, (std::vector<std::string>{"recover", "labelSpeakers", "showInFinder", "openTranscript",
                                             "saveTranscript", "deleteAudio", "deleteMeeting", "cleanUp", "rename"}));
    EXPECT_EQ(fromRawValue<Action>("showInFinder"), Action::showInFinder);
    // An unknown name and a known one in the wrong case both give nothing; there is no fallback
    // action.
    EXPECT_EQ(fromRawValue<Action>("showInFileManager"), std::nullopt);
    EXPECT_EQ(fromRawValue<Action>("Rename"), std::nullopt);
}

// Two conditions narrow the set differently. A meeting in use keeps showInFinder, openTranscript
// if it has an export, and rename if its metadata allows it. One that is live by its own row keeps
// saveTranscript as well. In both cases whatever would delete, recover or relabel is gone.
TEST(MeetingActionPolicy, EnablesTheActionsOfEachSituation) {
    struct Case {
        const char* name;
        std::function<void(SessionSummary&)> change;
        bool inUse;
        bool hasExport;
        Actions expected;
    };
    // Despite its name, this set lacks three actions: recover, as the finished row needs none,
    // labelSpeakers, as it is already labelled, and openTranscript, as that needs an export.
    const Actions all{Action::showInFinder, Action::saveTranscript, Action::deleteAudio, Action::deleteMeeting,
                      Action::cleanUp, Action::rename};
    const std::vector<Case> cases{
        {"finished and free", [](SessionSummary&) {}, false, false, all},
        {"finished with an export", [](SessionSummary&) {}, false, true,
         {Action::showInFinder, Action::openTranscript, Action::saveTranscript, Action::deleteAudio,
          Action::deleteMeeting, Action::cleanUp, Action::rename}},
        {"in use", [](SessionSummary&) {}, true, false, {Action::showInFinder, Action::rename}},
        {"in use with an export", [](SessionSummary&) {}, true, true,
         {Action::showInFinder, Action::openTranscript, Action::rename}},
        {"in use, not renamable", [](SessionSummary& r) { r.metadataProblem = "bad"; }, true, true,
         {Action::showInFinder, Action::openTranscript}},
        {"recording with a transcript",
         [](SessionSummary& r) {
             // State and liveness are both set here. The next case leaves liveness at exited and
             // expects the same set, which shows that the recording state alone is enough to hold
             // a meeting back.
             r.state = SessionState::recording;
             r.liveness = RecorderLiveness::capturing;
         },
         false, false, {Action::showInFinder, Action::saveTranscript, Action::rename}},
        {"recording, liveness already exited", [](SessionSummary& r) { r.state = SessionState::recording; }, false,
         false, {Action::showInFinder, Action::saveTranscript, Action::rename}},
        {"processing", [](SessionSummary& r) { r.state = SessionState::processing; }, false, false,
         {Action::showInFinder, Action::saveTranscript, Action::rename}},
        {"labelling runs", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::running; }, false, false,
         {Action::showInFinder, Action::saveTranscript, Action::rename}},
        {"held by maintenance", [](SessionSummary& r) { r.liveness = RecorderLiveness::maintenance; }, false, false,
         {Action::showInFinder, Action::saveTranscript, Action::rename}},
        {"held by a processing recorder", [](SessionSummary& r) { r.liveness = RecorderLiveness::processing; },
         false, false, {Action::showInFinder, Action::saveTranscript, Action::rename}},
        {"dead recorder", [](SessionSummary& r) { r.liveness = RecorderLiveness::dead; }, false, false, all},
        {"damaged",
         [](SessionSummary& r) {
             // A damaged row loses deleteAudio and rename although its four chunks are still
             // counted. It keeps cleanUp because the 2048 derived bytes remain.
             r.state = SessionState::damaged;
             r.manifestStatus.clear();
         },
         false, true,
         {Action::showInFinder, Action::openTranscript, Action::saveTranscript, Action::deleteMeeting,
          Action::cleanUp}},
        {"damaged, nothing derived, no transcript",
         [](SessionSummary& r) {
             // With the transcript and the derived bytes gone too, only showing and deleting the
             // meeting are left, so a damaged meeting can always be removed.
             r.state = SessionState::damaged;
             r.transcriptID.reset();
             r.derivedBytes = 0;
         },
         false, false, {Action::showInFinder, Action::deleteMeeting}},
        {"interrupted", [](SessionSummary& r) { r.state = SessionState::interrupted; }, false, false,
         {Action::recover, Action::showInFinder, Action::saveTranscript, Action::deleteAudio, Action::deleteMeeting,
          Action::cleanUp, Action::rename}},
        {"unlabelled", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::notLabelled; }, false, false,
         {Action::labelSpeakers, Action::showInFinder, Action::saveTranscript, Action::deleteAudio,
          Action::deleteMeeting, Action::cleanUp, Action::rename}},
        {"no transcript", [](SessionSummary& r) { r.transcriptID.reset(); }, false, false,
         {Action::showInFinder, Action::deleteAudio, Action::deleteMeeting, Action::cleanUp, Action::rename}},
        {"audio deleted, nothing derived",
         [](SessionSummary& r) {
             // Deleting the audio does not take the transcript along: saveTranscript and rename
             // stay, while deleteAudio and cleanUp have nothing left to remove.
             r.audioDeleted = true;
             r.derivedBytes = 0;
         },
         false, false, {Action::showInFinder, Action::saveTranscript, Action::deleteMeeting, Action::rename}},
        {"no chunks", [](SessionSummary& r) { r.chunkCount = 0; }, false, false,
         {Action::showInFinder, Action::saveTranscript, Action::deleteMeeting, Action::cleanUp, Action::rename}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSummary row = finished();
        c.change(row);
        // The last argument is tried as true, false and absent, and the expected set is the same
        // for all three. None of these cases may come to depend on it.
        for (const auto files : {std::optional<bool>(true), std::optional<bool>(false),
                                                std::optional<bool>()}) {
            const Actions got = MeetingActionPolicy::enabled(row, c.inUse, c.hasExport, files);
            EXPECT_EQ(got, c.expected) << describe(got);
        }
    }
}

TEST(MeetingActionPolicy, NoRowEnablesNothing) {
    // Without a row even openTranscript is off, although hasExport is true in both calls. The
    // first call also leaves the last argument at its default.
    EXPECT_TRUE(MeetingActionPolicy::enabled(std::nullopt, false, true).empty());
    EXPECT_TRUE(MeetingActionPolicy::enabled(std::nullopt, true, true, true).empty());
}

// An absent refusal means the meeting can be renamed. Damage is reported before a metadata
// problem: with both present, the text is the one about recovering and the problem "x" does not
// appear. With the metadata problem alone, "x" ends the message. A meeting that is still recording
// can be renamed.
TEST(MeetingActionPolicy, RenameRefusalSaysWhy) {
    struct Case {
        const char* name;
        SessionState state;
        std::optional<std::string> metadataProblem;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases{
        {"readable", SessionState::complete, std::nullopt, std::nullopt},
        {"recording", SessionState::recording, std::nullopt, std::nullopt},
        {"damaged", SessionState::damaged, std::nullopt, "This meeting cannot be read; recover it before renaming it."},
        {"damaged, meeting.json too", SessionState::damaged, "x",
         "This meeting cannot be read; recover it before renaming it."},
        {"meeting.json unreadable", SessionState::complete, "x",
         "Its meeting.json, which records where the name came from, cannot be read: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSummary row = finished();
        row.state = c.state;
        row.metadataProblem = c.metadataProblem;
        // The second argument must not change the answer, so both values are expected to give the
        // same text.
        EXPECT_EQ(MeetingActionPolicy::renameRefusal(row, false), c.refusal);
        EXPECT_EQ(MeetingActionPolicy::renameRefusal(row, true), c.refusal);
        EXPECT_EQ(MeetingActionPolicy::renames(row), !c.refusal.has_value());
        // The set and the refusal have to agree: rename is offered exactly when there is no
        // refusal to show.
        EXPECT_EQ(MeetingActionPolicy::enabled(row, false, false).contains(Action::rename), !c.refusal.has_value());
    }
}

// A refused transcript or a damaged state rules recovery out. Otherwise an interrupted state
// allows it, even with the manifest status "complete", and so does a manifest status of
// "interrupted" or "recovered" with a transcript present. The statuses "incomplete" and
// "transcriptionIncomplete" allow it only while there is no transcript. Statuses are matched with
// their case, so "Recovered" counts as unknown and offers nothing.
TEST(MeetingActionPolicy, RecoveryIsOfferedForTheStatusesItRebuilds) {
    struct Case {
        const char* name;
        SessionState state;
        std::string manifestStatus;
        bool hasTranscript;
        bool refused;
        bool recovers;
    };
    const std::vector<Case> cases{
        {"interrupted", SessionState::interrupted, "recording", true, false, true},
        {"interrupted, transcript refused", SessionState::interrupted, "recording", true, true, false},
        {"interrupted, no transcript", SessionState::interrupted, "complete", false, false, true},
        {"damaged", SessionState::damaged, "interrupted", false, false, false},
        {"transcription incomplete, no transcript", SessionState::transcriptionIncomplete,
         "transcriptionIncomplete", false, false, true},
        {"transcription incomplete with a transcript", SessionState::transcriptionIncomplete,
         "transcriptionIncomplete", true, false, false},
        {"incomplete, no transcript", SessionState::incomplete, "incomplete", false, false, true},
        {"incomplete with a transcript", SessionState::incomplete, "incomplete", true, false, false},
        {"incomplete, refused", SessionState::incomplete, "incomplete", false, true, false},
        {"recovered", SessionState::recovered, "recovered", true, false, true},
        {"interrupted status, finished state", SessionState::complete, "interrupted", true, false, true},
        {"recovered, refused", SessionState::recovered, "recovered", true, true, false},
        {"complete", SessionState::complete, "complete", false, false, false},
        {"audio only", SessionState::audioOnly, "audioOnly", false, false, false},
        {"failed", SessionState::failed, "failed", false, false, false},
        {"unknown status", SessionState::complete, "Recovered", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSummary row = finished();
        row.state = c.state;
        row.manifestStatus = c.manifestStatus;
        // Set in both directions because the finished row already has a transcript. Left alone,
        // the cases without one would be tested with "T1" still in place.
        row.transcriptID = c.hasTranscript ? std::optional<std::string>("T1") : std::nullopt;
        row.transcriptRefused = c.refused;
        EXPECT_EQ(MeetingActionPolicy::recovers(row), c.recovers);
        EXPECT_EQ(MeetingActionPolicy::enabled(row, false, false).contains(Action::recover), c.recovers);
    }
}

// Labelling is offered when the speakers have no finished labels, whether it was never done,
// failed or was interrupted. It also needs a transcript, audio that was not deleted and a
// recording that is neither interrupted nor damaged. A labelled meeting qualifies again only
// through its language work.
TEST(MeetingActionPolicy, LabellingNeedsATranscriptAudioAndAStateThatAllowsIt) {
    struct Case {
        const char* name;
        std::function<void(SessionSummary&)> change;
        bool labels;
    };
    // The two values differ only in their last field, so the change from true to false between the
    // two labelled cases comes from that field alone.
    const LanguageWork ready{{"fr"}, false, true};
    const LanguageWork waiting{{"fr"}, false, false};
    const std::vector<Case> cases{
        {"labelled", [](SessionSummary&) {}, false},
        {"labelled, languages ready", [&](SessionSummary& r) { r.languageWork = ready; }, true},
        {"labelled, languages not ready", [&](SessionSummary& r) { r.languageWork = waiting; }, false},
        {"unreadable, languages ready",
         [&](SessionSummary& r) {
             // Ready language work reopens a labelled meeting but not one whose labels are
             // unreadable, so the speaker state has to be looked at as well.
             r.speakerState = SpeakerLabelState::unreadable;
             r.languageWork = ready;
         },
         false},
        {"unreadable", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::unreadable; }, false},
        {"never labelled", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::none; }, true},
        {"not labelled", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::notLabelled; }, true},
        {"labelling failed", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::failed; }, true},
        {"labelling interrupted", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::interrupted; }, true},
        {"no transcript",
         [](SessionSummary& r) {
             // The speaker state is set to none in this and the following cases because that alone
             // would allow labelling. The second change is then the only reason for the refusal.
             r.speakerState = SpeakerLabelState::none;
             r.transcriptID.reset();
         },
         false},
        {"audio deleted",
         [](SessionSummary& r) {
             r.speakerState = SpeakerLabelState::none;
             r.audioDeleted = true;
         },
         false},
        {"recording interrupted",
         [](SessionSummary& r) {
             // It is the recording that was interrupted here, not the labelling. An interrupted
             // speaker state allows another try, an interrupted session state does not.
             r.speakerState = SpeakerLabelState::none;
             r.state = SessionState::interrupted;
         },
         false},
        {"damaged",
         [](SessionSummary& r) {
             r.speakerState = SpeakerLabelState::none;
             r.state = SessionState::damaged;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSummary row = finished();
        c.change(row);
        EXPECT_EQ(MeetingActionPolicy::labels(row), c.labels);
        EXPECT_EQ(MeetingActionPolicy::enabled(row, false, false).contains(Action::labelSpeakers), c.labels);
    }
}

// The two actions look at different things: deleting audio at the chunks, the deleted flag and
// damage, cleaning up at the derived bytes. One can therefore be offered without the other, as
// with no chunks (false, true) and nothing derived (true, false).
TEST(MeetingActionPolicy, AudioDeletionAndCleanUpNeedSomethingToRemove) {
    struct Case {
        const char* name;
        std::function<void(SessionSummary&)> change;
        bool deletesAudio;
        bool cleansUp;
    };
    const std::vector<Case> cases{
        {"audio and derived files", [](SessionSummary&) {}, true, true},
        {"one chunk, one derived byte",
         [](SessionSummary& r) {
             // The smallest amounts that count: one chunk and one byte are enough, and the cases
             // with zero show the other side of the limit.
             r.chunkCount = 1;
             r.derivedBytes = 1;
         },
         true, true},
        {"no chunks", [](SessionSummary& r) { r.chunkCount = 0; }, false, true},
        {"audio deleted", [](SessionSummary& r) { r.audioDeleted = true; }, false, true},
        {"damaged", [](SessionSummary& r) { r.state = SessionState::damaged; }, false, true},
        {"nothing derived", [](SessionSummary& r) { r.derivedBytes = 0; }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSummary row = finished();
        c.change(row);
        const Actions got = MeetingActionPolicy::enabled(row, false, false);
        EXPECT_EQ(MeetingActionPolicy::deletesAudio(row), c.deletesAudio);
        EXPECT_EQ(got.contains(Action::deleteAudio), c.deletesAudio);
        EXPECT_EQ(got.contains(Action::cleanUp), c.cleansUp);
        // Deleting the whole meeting does not depend on what is left in it, so it is expected in
        // all six cases.
        EXPECT_TRUE(got.contains(Action::deleteMeeting));
    }
}

// Runs through the full product of states, liveness values and labelling, so a value added to
// either enum is tested without touching this code.
TEST(MeetingActionPolicy, ALiveMeetingIsRecordedSavedLabelledOrHeld) {
    for (const auto& state : allCases<SessionState>()) {
        for (const auto& liveness : allCases<RecorderLiveness>()) {
            for (const bool labelling : {false, true}) {
                // A new row for each combination keeps values from the previous round out of this
                // one.
                SessionSummary row = finished();
                row.state = state.value;
                row.liveness = liveness.value;
                row.speakerState = labelling ? SpeakerLabelState::running : SpeakerLabelState::labelled;
                // One reason is enough. A complete meeting with an exited recorder and no
                // labelling is not live, but becomes live with liveness maintenance, or when
                // labelling runs. Only exited and dead count as released, so a new liveness value
                // is expected to be live until it is listed here.
                const bool expected = state.value == SessionState::recording ||
                                      state.value == SessionState::processing || labelling ||
                                      (liveness.value != RecorderLiveness::exited &&
                                       liveness.value != RecorderLiveness::dead);
                EXPECT_EQ(MeetingActionPolicy::isLive(row), expected)
                    << state.rawValue << " " << liveness.rawValue << " " << labelling;
            }
        }
    }
}

}  // namespace MeetingActionPolicyTests
}  // namespace auren
