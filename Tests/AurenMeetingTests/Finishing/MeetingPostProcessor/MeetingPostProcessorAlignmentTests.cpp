/*
 * Runs speaker labelling with a scripted diarizer and checks what is published when something else
 * interferes or the store of known voices is missing or broken. The first two tests use the
 * diarizer's `during` hook to change the session, its lock or the people store while `label()` is
 * still running. The third prepares the people store beforehand and looks at the recognize stage.
 * Each test is a table of cases, and each case builds its own `LabelSession`, so no case sees
 * another's labels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/RecognizeStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Finishing/MeetingPostProcessor/SpeakerLabellingFixtures.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingPostProcessorAlignmentTests {

namespace fs = std::filesystem;
using testsupport::LabelSession;
using testsupport::Labelling;
using testsupport::ScriptedDiarizer;
using testsupport::StageLine;

// The suite's recordings, made once and copied for each test.
class MeetingPostProcessorAlignment : public testsupport::LabelSuite {};

const std::string editedText = "Speaker labels were edited; relabel with --force (names carry over).";

TEST_F(MeetingPostProcessorAlignment, LabelsChangedOrLockedMeanwhileAreLeftAsTheyAre) {
    const std::string busy = "Speaker labels are being saved by another Murmel window or command; try again.";
    struct Case {
        std::string name;
        // Runs inside the diarizer; may leave a lock holder behind.
        std::function<void(LabelSession&, std::optional<testsupport::LockHolderProcess>&)> meanwhile;
        StageLine align;
        std::string problem;
    };
    // An edit gives the same sentence in the stage line and in `problem`. A held lock gives the
    // bare reason in the stage line, while `problem` puts "Cannot save the speaker labels: " in
    // front of it.
    const std::vector<Case> cases{
        {"an edit of the labels", [](LabelSession& s, auto&) { s.editHead(); },
         {"align", "skipped", editedText}, editedText},
        {"another process saving labels",
         [](LabelSession& s, auto& holder) { holder.emplace(s.session() / ".speakers.lock"); },
         {"align", "failed", busy}, "Cannot save the speaker labels: " + busy},
    };
    for (const Case& c : cases) {
        LabelSession s(recordings().labelledCall());
        const std::string earlier = s.headRunID().value();
        // Declared outside the hook so that a lock taken during diarization is still held when
        // `label()` goes on to save.
        std::optional<testsupport::LockHolderProcess> holder;
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        diarizer->during = [&](const DiarizationRequest& request, const SpeakerDiarizer::Progress&) {
            // The hook receives a request that names its track; reacting to "mic" alone keeps the
            // interference from being repeated for another track.
            if (request.track == "mic") c.meanwhile(s, holder);
        };
        Labelling run(s, diarizer, {}, s.peopleStore());
        const SpeakerResult result = run.label();
        holder.reset();

        // The align line must be the last outcome, which shows that no recognize stage was
        // reported after it.
        EXPECT_EQ(run.outcomes().back(), c.align) << c.name << ": nothing is recognized";
        EXPECT_EQ(result.problem, c.problem) << c.name;
        // `runID` still names the earlier run although nothing was published, so callers must read
        // `published` to tell whether this labelling took effect.
        EXPECT_EQ(result.runID, earlier) << c.name;
        EXPECT_FALSE(result.published) << c.name;
        EXPECT_FALSE(result.message) << c.name;
        EXPECT_EQ(s.headRunID(), earlier) << c.name;
        const auto record = SessionFiles::postProcessingRecord(s.session(), s.manifest, testsupport::testEnv());
        EXPECT_FALSE(record->runID) << c.name;
    }
}

TEST_F(MeetingPostProcessorAlignment, VoiceDataIsWrittenOnlyWhenNobodyAskedToForgetVoicesMeanwhile) {
    struct Case {
        std::string name;
        bool forgetMeanwhile;
        bool written;
    };
    // Both cases publish a run; they differ only in whether the voice data file exists afterwards.
    for (const Case& c : std::vector<Case>{{"no forget epoch before or after", false, true},
                                           {"a forget carried out meanwhile", true, false}}) {
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        const auto people = s.peopleStore();
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        diarizer->during = [&](const DiarizationRequest& request, const SpeakerDiarizer::Progress&) {
            if (!c.forgetMeanwhile || request.track != "mic") return;
            // The epoch changes after `label()` has started, so a value read only at the start
            // would miss it.
            people->update([](SpeakerProfileDatabase& database) { database.forgetEpoch = 1; });
        };
        PostProcessingOptions options;
        options.forceVoiceData = true;
        Labelling run(s, diarizer, options, people);
        const SpeakerResult result = run.label();

        // An assertion rather than an expectation, because `runID` is dereferenced below to build
        // the voice data path.
        ASSERT_TRUE(result.published) << c.name;
        EXPECT_EQ(s.headRunID(), result.runID) << c.name;
        EXPECT_EQ(fs::exists(SessionPaths::voiceData(*result.runID, s.session())), c.written) << c.name;
    }
}

TEST_F(MeetingPostProcessorAlignment, RecognitionAddsItsFailureToTheLabelledSentence) {
    struct Case {
        std::string name;
        std::string peopleFile;  // profiles.json; empty: none
        StageLine recognize;
        bool problem;
    };
    const std::vector<Case> cases{
        {"no saved voices", "", {"recognize", "skipped", RecognizeStage::noSavedVoicesReason}, false},
        {"unreadable people store", "{not json", {"recognize", "failed", std::nullopt}, true},
    };
    for (const Case& c : cases) {
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        const auto people = s.peopleStore();
        // With an empty string the test creates neither the directory nor the file, which gives
        // the "no saved voices" case.
        if (!c.peopleFile.empty()) {
            fs::create_directories(people->directory());
            AtomicFile::write(c.peopleFile, people->databaseURL(), 0600, testsupport::testEnv());
        }
        Labelling run(s, std::make_shared<ScriptedDiarizer>(), {}, people);
        const SpeakerResult result = run.label();

        ASSERT_TRUE(result.published) << c.name;
        ASSERT_TRUE(result.message) << c.name;
        const StageLine last = run.outcomes().back();
        EXPECT_EQ(last.stage, c.recognize.stage) << c.name;
        EXPECT_EQ(last.result, c.recognize.result) << c.name;
        if (c.recognize.message) {
            EXPECT_EQ(last.message, c.recognize.message) << c.name;
        }
        if (!c.problem) {
            EXPECT_FALSE(result.problem) << c.name;
            continue;
        }
        ASSERT_TRUE(last.message) << c.name;
        EXPECT_TRUE(last.message->starts_with(RecognizeStage::unreadableStorePrefix)) << *last.message;
        // The two sentences are joined by one space: a message "A" and a recognize failure "B"
        // must give the problem "A B". The message itself stays without the failure.
        EXPECT_EQ(result.problem, *result.message + " " + *last.message) << c.name;
        EXPECT_EQ(s.headRunID(), result.runID) << c.name << ": the run stays published";
    }
}

}  // namespace MeetingPostProcessorAlignmentTests
}  // namespace auren
