/*
 * Checks when a meeting's audio may be deleted, by running tables of named cases against
 * AudioCleanupPolicy. The first two tests work purely in memory: they start from a row that
 * passes, change it, and compare the answer given for a fixed decision time. The last test builds
 * a real session folder per case, optionally damages or rewrites one of its files, and asks
 * audioNeeded for the reason to keep the audio. An empty optional means that nothing stands in the
 * way, while a string is the exact wording of the reason, so rewording a reason in the policy
 * breaks these tables.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/AudioCleanupPolicy.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AudioCleanupPolicyTests {

using testsupport::SessionFolders;

// A fixed moment instead of the current time, so the cases at the very edge of the age limit give
// the same result on each run.
const Date decidedAt = dateFromUnixSeconds(1'750'000'000);
// In seconds, the unit in which the ages below are subtracted from decidedAt.
constexpr std::int64_t day = 86'400;

// A row that may lose its audio with `days` 7: ten days old, complete,
// recorded, transcribed and labelled, nothing behind it.
SessionSummary cleanRow() {
    // The fields set here each hold off a refusal: with chunkCount 0 the answer would be "no audio
    // to delete", without a transcriptID "no readable transcript", and with speakerState none
    // "speakers not labelled". A new condition in the policy that this row does not meet would
    // make the cases expecting no reason fail together.
    SessionSummary row;
    row.id = "S1";
    // Three days more than the default limit of 7, so a case that leaves createdAt alone is not
    // stopped by age and reaches the later reasons.
    row.createdAt = decidedAt - std::chrono::seconds(10 * day);
    row.state = SessionState::complete;
    row.chunkCount = 2;
    row.transcriptID = "TR1";
    row.speakerState = SpeakerLabelState::labelled;
    row.liveness = RecorderLiveness::exited;
    return row;
}

// One line of the refusal table. The cases fill it by position, so the order of the fields
// matters: a field inserted in the middle shifts the values of the cases that spell out the later
// ones.
struct RefusalCase {
    std::string name;
    std::function<void(SessionSummary&)> change;
    // Empty when the audio may go. The test also derives the expected result of eligible from it.
    std::optional<std::string> expected;
    // Passed on to the policy. When true, a liveness of processing or maintenance no longer keeps
    // the audio, but capturing still does.
    bool underOwnLease = false;
    // A reason handed in from outside the row; the "audio needed" case expects it back word for
    // word.
    std::optional<std::string> audioNeeded = std::nullopt;
    // Session ids with work waiting. The row is "S1", so {"S1"} holds its audio back and {"S2"}
    // does not.
    std::set<std::string> pending = {};
    // The limit is inclusive: an age of exactly 7 * 86,400 = 604,800 seconds passes and 604,799 is
    // refused. With 0, a meeting created at the moment of the decision passes too.
    std::int64_t days = 7;
};

TEST(AudioCleanupPolicy, RefusalGivesTheFirstReasonThatKeepsTheAudio) {
    // Sets the age of the row; a negative value puts its creation after the decision, as
    // agedSeconds(-day) does. The inner lambda copies its value because it runs in the loop below,
    // long after the outer call has returned.
    const auto agedSeconds = [](std::int64_t seconds) {
        return [seconds](SessionSummary& row) { row.createdAt = decidedAt - std::chrono::seconds(seconds); };
    };
    const auto liveness = [](RecorderLiveness value) {
        return [value](SessionSummary& row) { row.liveness = value; };
    };
    const auto state = [](SessionState value) { return [value](SessionSummary& row) { row.state = value; }; };
    // Most cases change one thing, so the reason returned can only come from that change. Those
    // that break several conditions at once pin the order of the checks. The own lease cases show
    // that a lease lifts only the "worked on" reason: labelling still running then falls through
    // to "speakers not labelled", and a state of processing to "not finished".
    const std::vector<RefusalCase> cases{
        {"clean", [](SessionSummary&) {}, std::nullopt},
        {"exactly seven days old", agedSeconds(7 * day), std::nullopt},
        {"a second younger", agedSeconds(7 * day - 1), "younger than 7 days"},
        {"created after the decision", agedSeconds(-day), "younger than 7 days"},
        {"damaged and a day old",
         [](SessionSummary& row) {
             // Two reasons apply here, the damage and the age of one day, and the age has to be
             // the one reported. The next case has the damage alone.
             row.state = SessionState::damaged;
             row.createdAt = decidedAt - std::chrono::seconds(day);
         },
         "younger than 7 days"},
        {"damaged", state(SessionState::damaged), "no audio to delete"},
        {"audio deleted", [](SessionSummary& row) { row.audioDeleted = true; }, "no audio to delete"},
        {"no chunk", [](SessionSummary& row) { row.chunkCount = 0; }, "no audio to delete"},
        {"own lease, processing", liveness(RecorderLiveness::processing), std::nullopt, true},
        {"own lease, maintenance", liveness(RecorderLiveness::maintenance), std::nullopt, true},
        {"own lease, capturing", liveness(RecorderLiveness::capturing), "recording or worked on", true},
        {"processing", liveness(RecorderLiveness::processing), "recording or worked on"},
        {"maintenance", liveness(RecorderLiveness::maintenance), "recording or worked on"},
        {"capturing", liveness(RecorderLiveness::capturing), "recording or worked on"},
        {"state recording", state(SessionState::recording), "recording or worked on"},
        {"labelling running",
         [](SessionSummary& row) { row.speakerState = SpeakerLabelState::running; }, "recording or worked on"},
        {"own lease, labelling running",
         [](SessionSummary& row) { row.speakerState = SpeakerLabelState::running; }, "speakers not labelled", true},
        {"own lease, state processing", state(SessionState::processing), "not finished", true},
        {"recovered", state(SessionState::recovered), std::nullopt},
        {"interrupted", state(SessionState::interrupted), "not finished"},
        {"audio only", state(SessionState::audioOnly), "not finished"},
        {"transcription incomplete", state(SessionState::transcriptionIncomplete), "not finished"},
        {"no transcript", [](SessionSummary& row) { row.transcriptID.reset(); }, "no readable transcript"},
        {"transcript unreadable", [](SessionSummary& row) { row.transcriptProblem = "damaged"; },
         "no readable transcript"},
        {"transcript refused", [](SessionSummary& row) { row.transcriptRefused = true; }, "no readable transcript"},
        {"meeting.json unreadable", [](SessionSummary& row) { row.metadataProblem = "damaged"; },
         "meeting.json cannot be read"},
        {"unlabelled", [](SessionSummary& row) { row.speakerState = SpeakerLabelState::none; },
         "speakers not labelled"},
        {"languages to detect", [](SessionSummary& row) { row.languageWork = LanguageWork{{"de"}, false, true}; },
         "speakers not labelled"},
        {"audio needed", [](SessionSummary&) {}, "part of its audio was never transcribed", false,
         "part of its audio was never transcribed"},
        {"pending", [](SessionSummary&) {}, "a final transcript or echo analysis waits", false, std::nullopt, {"S1"}},
        {"another meeting pending", [](SessionSummary&) {}, std::nullopt, false, std::nullopt, {"S2"}},
        {"the age comes before the other reasons",
         [](SessionSummary& row) {
             // Together with the pending id and the audioNeeded text of this case, four reasons
             // hold at once; only the age may come back.
             row.createdAt = decidedAt;
             row.liveness = RecorderLiveness::capturing;
         },
         "younger than 7 days", false, "part of its audio was never transcribed", {"S1"}},
        {"zero days", agedSeconds(0), std::nullopt, false, std::nullopt, {}, 0},
        {"days past the clock's range", [](SessionSummary&) {}, "younger than 9223372036854775807 days", false,
         std::nullopt, {}, std::numeric_limits<std::int64_t>::max()},
        // 106,751 days fit in nanoseconds; added to a date of 2025 they do not.
        {"an age past the clock's range", [](SessionSummary&) {}, "younger than 106751 days", false, std::nullopt,
         {}, 106'751},
        {"an age past the clock's range backwards", [](SessionSummary&) {}, std::nullopt, false, std::nullopt, {},
         std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        // A new row for each case, so that one case's change does not leak into the next.
        SessionSummary row = cleanRow();
        c.change(row);
        EXPECT_EQ(AudioCleanupPolicy::refusal(row, decidedAt, c.days, c.pending, c.underOwnLease, c.audioNeeded),
                  c.expected)
            << c.name;
        // Given the same arguments, eligible has to agree with refusal: true exactly when there is
        // no reason.
        EXPECT_EQ(AudioCleanupPolicy::eligible(row, decidedAt, c.days, c.pending, c.underOwnLease, c.audioNeeded),
                  !c.expected.has_value())
            << c.name;
    }
}

// finishes needs three things together: the row marked as deleted, the deletion left unfinished,
// and no process at work on the meeting. The first case meets them all, and each of the others
// breaks just one.
TEST(AudioCleanupPolicy, FinishesOnlyADeletionMarkedDoneAndCutShortOfAMeetingNoLongerLive) {
    struct Case {
        std::string name;
        bool audioDeleted;
        // Handed to finishes as its own argument, since it is not part of the row.
        bool unfinished;
        RecorderLiveness liveness;
        bool expected;
    };
    const std::vector<Case> cases{
        {"cut short", true, true, RecorderLiveness::exited, true},
        {"not marked deleted", false, true, RecorderLiveness::exited, false},
        {"finished", true, false, RecorderLiveness::exited, false},
        {"worked on", true, true, RecorderLiveness::maintenance, false},
    };
    for (const auto& c : cases) {
        SessionSummary row = cleanRow();
        // At this age refusal would answer "younger than 7 days", yet the first case still expects
        // true: a deletion already begun is not held up by the age limit.
        row.createdAt = decidedAt;  // whatever its age
        row.audioDeleted = c.audioDeleted;
        row.liveness = c.liveness;
        EXPECT_EQ(AudioCleanupPolicy::finishes(row, c.unfinished), c.expected) << c.name;
    }
}

// ---- audioNeeded on session folders ----

// A labelled meeting whose records a case changes: events recorded while it
// was recorded, and a step after it was labelled.
struct FolderCase {
    std::string name;
    std::optional<std::string> expected;
    // Event kind and details, written to the journal in this order before the recording is
    // finished.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events = {};
    // Runs on the finished folder, after labelling and naming, so it can remove or overwrite files
    // that the build has just written.
    std::function<void(const testsupport::BuiltSession&)> change = nullptr;
    // The id given to audioNeeded as the meeting's transcript. It does not affect what is saved in
    // the folder, so a case that sets current has to set this to match.
    std::optional<std::string> transcriptID = "TR1";
    std::optional<Transcript> current = std::nullopt;  // a later revision, saved as the current one
};

// Builds the folder in the order a meeting goes through: recording, events, an optional later
// transcript, finish, then speaker labels and a name. The labels are written the same way whether
// or not the case saves a later revision, which leaves them behind on the earlier transcript in
// the TR2 and TR9 cases.
testsupport::BuiltSession labelledMeeting(const SessionFolders& folders, const FolderCase& c) {
    testsupport::MeetingRequest request;
    // The rebuild cases depend on this length: coverage up to 5 on both tracks reaches the end of
    // the audio, while a microphone coverage of 2 leaves the rest of that track untranscribed.
    request.seconds = 5;
    request.transcript = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
    const auto archive = folders.recording(request);
    for (const auto& [kind, details] : c.events) archive->recordEvent(kind, details);
    if (c.current) archive->saveTranscript(*c.current, false);
    archive->finish("complete", false);
    const testsupport::BuiltSession built{archive->directory(), archive->id()};
    testsupport::writeHeadRun(testsupport::threeTurnRun(built.id, testsupport::labelledSessionMade, {"S1", "S2", "S1"}),
                              built.folder, testsupport::labelledSessionMade);
    SessionFolders::nameMeeting(built.folder, "Standup");
    return built;
}

// Differs from the transcript first saved only in its id, so the outcome of the revision cases
// turns on ids and journal events, not on the text.
Transcript revision(const std::string& id) {
    Transcript transcript = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
    transcript.id = id;
    return transcript;
}

TEST(AudioCleanupPolicy, AudioNeededReadsTheSessionFolder) {
    // Takes the content by value and copies it into the returned lambda, which is called only
    // after this function has ended.
    const auto writeMeetingFile = [](std::string content) {
        return [content](const testsupport::BuiltSession& built) {
            testsupport::writeFile(SessionPaths::meetingInfo(built.folder), content);
        };
    };
    // The last two cases form a pair. TR2 is accepted with labels made for TR1 because a
    // wordsFixed event names TR1 as its base; TR9 has no such event linking it to the labelled
    // transcript and is refused.
    const std::vector<FolderCase> cases{
        {"labelled", std::nullopt},
        {"no transcript", "no readable transcript", {}, {}, std::nullopt},
        {"manifest torn", "its manifest cannot be read", {},
         [](const testsupport::BuiltSession& built) {
             // Cut off in the middle of the object, so the file exists but does not parse as JSON.
             testsupport::writeFile(SessionPaths::manifest(built.folder), "{\"schemaVersion\":1,\"id\":");
         }},
        {"meeting.json missing", "its meeting.json is missing or cannot be read", {},
         [](const testsupport::BuiltSession& built) { std::filesystem::remove(SessionPaths::meetingInfo(built.folder)); }},
        {"meeting.json damaged", "its meeting.json is missing or cannot be read", {}, writeMeetingFile("{\"schema")},
        {"meeting.json of another session", "its meeting.json is missing or cannot be read", {},
         [](const testsupport::BuiltSession& built) {
             // This file parses well and differs in its session id, so reading it without error is
             // not enough: the id has to belong to the folder.
             MeetingInfo other = MeetingInfo::inferred("OTHER", AudioSource::microphoneAndSystem,
                                                       testsupport::labelledSessionMade);
             testsupport::writeFile(SessionPaths::meetingInfo(built.folder), nlohmann::json(other).dump());
         }},
        {"journal missing", "its event journal is missing or damaged", {},
         [](const testsupport::BuiltSession& built) { std::filesystem::remove(SessionPaths::events(built.folder)); }},
        {"journal torn", "its event journal is missing or damaged", {},
         [](const testsupport::BuiltSession& built) { SessionFolders::tearJournal(built.folder); }},
        {"one unreadable journal line", "its event journal is missing or damaged", {},
         [](const testsupport::BuiltSession& built) { SessionFolders::appendUnreadableJournalLines(built.folder, 1); }},
        {"audio past the rebuild's coverage",
         "part of its audio was never transcribed",
         {{MeetingEventKind::transcriptRebuilt,
           {{"transcriptID", "TR1"}, {"transcribed", "false"}, {"coverageEnd.mic", "2"}, {"coverageEnd.system", "5"}}}}},
        {"a rebuild that covered the audio",
         std::nullopt,
         {{MeetingEventKind::transcriptRebuilt,
           {{"transcriptID", "TR1"}, {"transcribed", "false"}, {"coverageEnd.mic", "5"}, {"coverageEnd.system", "5"}}}}},
        {"no speaker head", "its speaker labels are not for its transcript", {},
         [](const testsupport::BuiltSession& built) { std::filesystem::remove(built.folder / "speakers" / "head.json"); }},
        {"speaker head damaged", "its speaker labels are not for its transcript", {},
         [](const testsupport::BuiltSession& built) {
             testsupport::writeFile(built.folder / "speakers" / "head.json", "{\"runID\":");
         }},
        {"the head's run missing", "its speaker labels are not for its transcript", {},
         [](const testsupport::BuiltSession& built) {
             // head.json stays in place and still names a run, but the run's file is gone; the
             // answer is the same as for a missing head.
             std::filesystem::remove(built.folder / "speakers" / "runs" / "R1.json");
         }},
        {"labels of the transcript word fixes replaced",
         std::nullopt,
         {{MeetingEventKind::wordsFixed, {{"transcriptID", "TR2"}, {"base", "TR1"}}}},
         {},
         "TR2",
         revision("TR2")},
        {"labels of an unrelated transcript", "its speaker labels are not for its transcript", {}, {}, "TR9",
         revision("TR9")},
    };
    for (const auto& c : cases) {
        // Created inside the loop so that each case gets its own folders and damage done by one
        // cannot reach another.
        SessionFolders folders;
        const auto built = labelledMeeting(folders, c);
        // Cases without a step leave this empty, and calling an empty std::function would throw
        // std::bad_function_call.
        if (c.change) c.change(built);
        EXPECT_EQ(AudioCleanupPolicy::audioNeeded(built.folder, c.transcriptID, testsupport::testEnv()), c.expected)
            << c.name;
    }
}

}  // namespace AudioCleanupPolicyTests
}  // namespace auren
