/*
 * Checks SpeakerLabelsGlance, the quick reading of a session's speaker labels, against
 * SavedSpeakerState, the full one. The glance may answer from a stored SpeakerLabelsSummary, but
 * only while that summary matches the head run, the session and the stamps of the files it was
 * made from; otherwise it looks at the labels themselves. Tests label a temporary session,
 * optionally publish a summary, then edit or damage files and read again. The order matters:
 * labels are written first, the summary is published from them, and changes come last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerLabelsGlance.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerLabelsSummary.hpp"
#include "AurenMeeting/Workspace/Speakers/SavedSpeakerState.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/SchemaVersionReadings.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SpeakerLabelsGlanceTests {

namespace fs = std::filesystem;
using testsupport::LabelledSession;
using testsupport::labelledSessionMade;
using testsupport::writeFile;

// Exception pointers compare by identity, so two readings can only be compared through the text of
// their errors.
std::vector<std::string> describe(const std::vector<std::exception_ptr>& errors) {
    return testsupport::describedErrors(errors);
}

SessionManifest manifestOf(const LabelledSession& s) {
    return SessionArchive::readManifest(s.session(), testsupport::testEnv());
}

// The manifest and the labels are read afresh on each call, so a test can change files between two
// glances.
SpeakerLabelsGlance glanceAt(const LabelledSession& s) {
    return SpeakerLabelsGlance::read(s.session(), manifestOf(s), testsupport::testEnv());
}

// The run R1 of the session labelled: the head, its run and the summary the
// labelling keeps.
DiarizationRun labelAndSummarise(const LabelledSession& s, std::int64_t firstSpanEnd = 4) {
    // An end of 4 fits the words of the first segment, whereas 9 reaches past them and makes the
    // labels contradict the transcript at turn T1.
    const DiarizationRun run = s.label({"S1", "S2", "S1"}, firstSpanEnd);
    // Publishing comes after labelling because the summary carries stamps of the run and
    // transcript files, which must be in place by then.
    SpeakerLabelsSummary::publish(run, nullptr, s.session(), testsupport::testEnv());
    return run;
}

// The session ID is passed separately instead of taken from the session, so that a record can
// claim to belong to another one.
void writePostProcessing(const LabelledSession& s, std::optional<std::string> runID, const std::string& sessionID) {
    PostProcessingRecord record;
    record.sessionID = sessionID;
    record.state = PostProcessingState::succeeded;
    record.runID = std::move(runID);
    record.startedAt = labelledSessionMade;
    record.updatedAt = labelledSessionMade;
    writeFile(SessionPaths::postprocess(s.session()), AurenJSON::encode(record, true));
}

// The list's reading agrees with the full reading of the saved labels: the
// same problems, the same head run and readiness, whether the labels' summary
// was kept for them, kept for labels that changed since, or never kept.
TEST(SpeakerLabelsGlance, AgreesWithTheFullReadingWithAndWithoutASummary) {
    struct Case {
        std::string name;
        // Labels the session, keeping a summary when `summarise`, then
        // changes or damages what it must.
        std::function<void(LabelledSession&, bool summarise)> prepare;
        std::vector<std::string> problems;
        // Readiness is separate from problems: a postprocessing record of another session is
        // reported, yet the labels remain ready.
        bool ready;
    };
    // Shared by the rows below, which capture it by reference and then do their own damage; it has
    // to outlive the table.
    const auto labelled = [](LabelledSession& s, bool summarise) {
        if (summarise) {
            labelAndSummarise(s);
        } else {
            s.label({"S1", "S2", "S1"});
        }
    };
    // In the rows that change files after labelling, the second pass leaves a summary that once
    // said the labels were fine. Moving the head to R9, damaging the run or removing its revision
    // must make that summary stale, or the glance would still report ready labels. The rows
    // without labels ignore the flag, so both of their passes are alike.
    const std::vector<Case> cases{
        {"no labels", [](LabelledSession&, bool) {}, {}, false},
        {"labelled", labelled, {}, true},
        {"labelled, with a record of the run",
         [&](LabelledSession& s, bool summarise) {
             labelled(s, summarise);
             writePostProcessing(s, "R1", s.id());
         },
         {},
         true},
        {"a record of another session",
         [&](LabelledSession& s, bool summarise) {
             labelled(s, summarise);
             writePostProcessing(s, "R1", "OTHER");
         },
         {"invalidInput: postprocess.json belongs to another session."},
         true},
        {"a record naming a run, no head",
         [](LabelledSession& s, bool) { writePostProcessing(s, "R7", s.id()); },
         {"incomplete: postprocess.json names speaker run R7, but speakers/head.json is missing."},
         false},
        {"the head moved to a run that is missing",
         [&](LabelledSession& s, bool summarise) {
             labelled(s, summarise);
             writeFile(SessionPaths::head(s.session()),
                       AurenJSON::encode(nlohmann::json{{"schemaVersion", 1}, {"runID", "R9"},
                                                        {"updatedAt", "2024-03-05T14:07:09Z"}},
                                         true));
         },
         {"invalidInput: The speaker labels are missing or damaged."},
         false},
        {"the run damaged since",
         [&](LabelledSession& s, bool summarise) {
             labelled(s, summarise);
             writeFile(SessionPaths::run("R1", s.session()), "{");
         },
         {"invalidInput: The speaker labels are missing or damaged."},
         false},
        {"the run's revision removed since",
         [&](LabelledSession& s, bool summarise) {
             labelled(s, summarise);
             fs::remove(SessionPaths::transcript("TR1", s.session()));
         },
         {"incomplete: The speaker labels cannot be loaded: transcripts/current.json names a transcript revision "
          "that is missing."},
         false},
        {"spans past their segment's words",
         [](LabelledSession& s, bool summarise) {
             if (summarise) {
                 labelAndSummarise(s, 9);
             } else {
                 s.label({"S1", "S2", "S1"}, 9);
             }
         },
         {"invalidInput: Speaker labels do not match the transcript (turn T1)."},
         false},
        {"an undecodable head",
         [&](LabelledSession& s, bool summarise) {
             labelled(s, summarise);
             writeFile(SessionPaths::head(s.session()), "not json");
         },
         {"invalidInput: speakers/head.json is damaged or was not written by Murmel (top level: The given data was "
          "not valid JSON.)."},
         false},
    };
    for (const auto& c : cases) {
        // Both passes share one set of expected values: a summary may save work but must not
        // change the answer.
        for (const bool summarise : {false, true}) {
            SCOPED_TRACE(c.name + (summarise ? ", summary kept" : ", no summary"));
            LabelledSession s;
            c.prepare(s, summarise);
            const SpeakerLabelsGlance glance = glanceAt(s);
            const SavedSpeakerState saved = SavedSpeakerState::read(s.session(), testsupport::testEnv());

            EXPECT_EQ(describe(glance.problems), c.problems);
            // The full reading sees the same files, so a message changed in one reading but not in
            // the other fails here.
            EXPECT_EQ(describe(glance.problems), describe(saved.problems));
            // Without a readable head the full reading has no head, and the glance must then name
            // no run.
            EXPECT_EQ(glance.headRunID, saved.head ? std::optional(saved.head->runID) : std::nullopt);
            EXPECT_EQ(glance.record.has_value(), saved.record.has_value());
            EXPECT_EQ(glance.readyAt.has_value(), c.ready);
            // The run is dereferenced only when the full reading calls the labels ready; the date
            // of readiness is the run's creation date.
            if (saved.labelsReady()) EXPECT_EQ(glance.readyAt, saved.headRun->createdAt);
        }
    }
}

// A current summary decides alone: what it says is what the row shows, so
// the run and its revision are not read again.
TEST(SpeakerLabelsGlance, ACurrentSummaryIsTrustedWithoutReadingTheRun) {
    LabelledSession s;
    labelAndSummarise(s);
    const fs::path file = SpeakerLabelsSummary::file(s.session());
    // The summary is edited as plain JSON and its stamps are left alone, so it still counts as
    // current.
    nlohmann::json summary = nlohmann::json::parse(testsupport::readFile(file));
    // The labels on disk are in order, so this made-up problem can only reach the result through
    // the summary.
    summary["problem"] = "Kept verdict.";
    summary["runCreatedAt"] = "2024-03-05T14:07:09Z";
    writeFile(file, summary.dump());

    EXPECT_EQ(describe(glanceAt(s).problems), std::vector<std::string>{"invalidInput: Kept verdict."});
    summary.erase("problem");
    writeFile(file, summary.dump());
    // The number is 2024-03-05T14:07:09Z in Unix seconds, the date written into the summary above.
    // With the problem gone, readiness takes its date from there.
    EXPECT_EQ(glanceAt(s).readyAt, dateFromUnixSeconds(1'709'647'629));
}

// A summary that does not describe the labels as they are now is passed over:
// the reading looks at the labels themselves and finds them ready.
TEST(SpeakerLabelsGlance, ASummaryOfOtherLabelsOrOfChangedFilesIsPassedOver) {
    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> change;
    };
    // Each row spoils one thing in a summary that is otherwise current. The replaced stamps keep
    // the usual four-part shape, so they fail by not matching the files and not by their form. A
    // transcript ID holding a path, a newer version and a missing field are passed over in the
    // same way, without an error.
    const std::vector<Case> cases{
        {"another run", [](nlohmann::json& j) { j["runID"] = "R0"; }},
        {"another session", [](nlohmann::json& j) { j["sessionID"] = "OTHER"; }},
        {"the run file changed", [](nlohmann::json& j) { j["runStamp"] = "1:2:3.4:5.6"; }},
        {"the revision changed", [](nlohmann::json& j) { j["transcriptStamp"] = "1:2:3.4:5.6"; }},
        {"a revision that is no token", [](nlohmann::json& j) { j["transcriptID"] = "../TR1"; }},
        {"a newer version", [](nlohmann::json& j) { j["schemaVersion"] = 2; }},
        {"a field missing", [](nlohmann::json& j) { j.erase("runStamp"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelledSession s;
        labelAndSummarise(s);
        const fs::path file = SpeakerLabelsSummary::file(s.session());
        nlohmann::json summary = nlohmann::json::parse(testsupport::readFile(file));
        // The false problem goes in before the row's change. Had the summary been accepted, it
        // would show up below; no problems and the run's real date prove that the labels were
        // read.
        summary["problem"] = "Kept verdict.";
        c.change(summary);
        writeFile(file, summary.dump());

        const SpeakerLabelsGlance glance = glanceAt(s);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(glance.problems.empty()) << describe(glance.problems).front();
        EXPECT_EQ(glance.readyAt, labelledSessionMade);
    }
    LabelledSession damaged;
    labelAndSummarise(damaged);
    // A summary that does not parse is no problem of the labels, so they still come out as ready.
    writeFile(SpeakerLabelsSummary::file(damaged.session()), "{");
    EXPECT_EQ(glanceAt(damaged).readyAt, labelledSessionMade);
}

// Moving the head keeps the summary in step: each labelling's summary names
// its own run and verdict.
TEST(SpeakerLabelsGlance, EachPublishedHeadGetsItsOwnSummary) {
    LabelledSession s;
    const DiarizationRun first = labelAndSummarise(s);
    // The lookup names a run and gives nothing if the stored summary is for another, as the checks
    // around R2 show.
    auto stored = SpeakerLabelsSummary::current(s.session(), s.id(), "R1", testsupport::testEnv());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->transcriptID, "TR1");
    EXPECT_EQ(stored->runCreatedAt, labelledSessionMade);
    EXPECT_EQ(stored->problem, std::nullopt);

    // A copy of the first run, so only the ID and the end of one span differ.
    DiarizationRun second = first;
    second.id = "R2";
    second.turns.front().spans.front().end = 9;
    s.label(second);
    // The head has moved but nothing was published for it yet: the stored summary still describes
    // R1 and must not be offered for R2.
    EXPECT_FALSE(SpeakerLabelsSummary::current(s.session(), s.id(), "R2", testsupport::testEnv()));
    SpeakerLabelsSummary::publish(second, nullptr, s.session(), testsupport::testEnv());
    stored = SpeakerLabelsSummary::current(s.session(), s.id(), "R2", testsupport::testEnv());
    ASSERT_TRUE(stored);
    // The verdict is worked out when the summary is published; the second run's span ending at 9
    // overruns turn T1.
    EXPECT_EQ(stored->problem, "Speaker labels do not match the transcript (turn T1).");
    // A session has one summary file, so publishing for R2 replaces what was kept for R1.
    EXPECT_FALSE(SpeakerLabelsSummary::current(s.session(), s.id(), "R1", testsupport::testEnv()));
}

// The summary every row of the list reads is read from the parser's events:
// the same record, or the same refusal, as through the tree.
TEST(SpeakerLabelsGlance, TheSummaryReadsTheSameWithoutATree) {
    SpeakerLabelsSummary summary;
    summary.sessionID = "5F0C6A1E-0000-4000-8000-000000000001";
    summary.runID = "R1";
    summary.transcriptID = "TR1";
    summary.runCreatedAt = labelledSessionMade;
    summary.runStamp = "12:345:1700000000.5:1700000000.5";
    summary.transcriptStamp = "13:678:1700000000.25:1700000000.25";
    // Run once without a problem and once with one, because the optional field changes the JSON
    // that the helper alters.
    testsupport::expectSameReadingOfEveryMutation(summary);
    summary.problem = "Speaker labels do not match the transcript (turn T1).";
    testsupport::expectSameReadingOfEveryMutation(summary);
}

}  // namespace SpeakerLabelsGlanceTests
}  // namespace auren
