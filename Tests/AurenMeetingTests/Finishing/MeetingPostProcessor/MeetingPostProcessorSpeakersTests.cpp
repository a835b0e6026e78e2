/*
 * Runs speaker labelling on its own, with a scripted diarizer, and checks each stage's outcome,
 * the result and the labels it publishes. A test copies a prepared recording, writes its
 * meeting.json, sets up a `Labelling` and calls `label`, after which the outcomes and progress
 * reports can be read from the same object. Tables cover the cases that differ by a setting or by
 * one prepared fault. The stages depend on each other in order: without renders nothing is
 * diarized, and a failed diarizer leaves nothing to align. The texts are compared whole, since
 * they end up in stage outcomes and results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Finishing/MeetingPostProcessor/SpeakerLabellingFixtures.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingPostProcessorSpeakersTests {

namespace fs = std::filesystem;
using testsupport::LabelSession;
using testsupport::Labelling;
using testsupport::ScriptedDiarizer;
using testsupport::StageLine;

// The suite's recordings, made once and copied for each test.
class MeetingPostProcessorSpeakers : public testsupport::LabelSuite {};

// Starts in lower case because it follows "Kept the earlier speaker labels: " in a result's
// message. The stage outcomes carry the same sentence with a capital.
const std::string noModels =
    "speaker models are not installed. Run murmel setup --speakers to install them.";
const std::string editedText = "Speaker labels were edited; relabel with --force (names carry over).";
const std::string noEchoText = "The microphone did not pick up the call (headphones?), so nothing is hidden as echo.";
const std::string byTrackText =
    "Speaker models are not installed, so each track was labelled as one speaker. Run murmel setup --speakers to "
    "tell voices apart.";

TEST_F(MeetingPostProcessorSpeakers, ATwoTrackCallIsRenderedCheckedDiarizedAlignedAndRecognized) {
    // The stage list follows from two settings: the echo stage belongs to the call, and the
    // recognize stage appears when there is a people store to compare with.
    struct Case {
        MeetingMode mode;
        bool keepDerived;
        bool people;
        std::vector<std::string> stages;
        std::optional<double> echoWindow;
    };
    // The second row turns all the settings round at once: in person, renders kept, no people. The
    // shorter stage list and the missing echo window come from the mode and the missing store, not
    // from `keepDerived`.
    const std::vector<Case> cases{
        {MeetingMode::call, false, true, {"render", "echo", "diarize", "align", "recognize"}, 1.0},
        {MeetingMode::inPerson, true, false, {"render", "diarize", "align"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string name = c.mode == MeetingMode::call ? "call" : "in person";
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(c.mode, true);
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        diarizer->during = [&](const DiarizationRequest&, const SpeakerDiarizer::Progress&) {
            // The renders were written before the diarizer runs.
            EXPECT_TRUE(fs::exists(SessionPaths::render("mic", s.session()))) << name;
        };
        PostProcessingOptions options;
        options.keepDerived = c.keepDerived;
        Labelling run(s, diarizer, options, c.people ? s.peopleStore() : nullptr);
        const SpeakerResult result = run.label();

        EXPECT_EQ(run.stageNames(), c.stages) << name;
        EXPECT_EQ(diarizer->tracks, (std::vector<std::string>{"mic", "system"})) << name;
        // The diarizer must be handed the rendered files, one for each track, and not the recorded
        // chunks.
        EXPECT_EQ(diarizer->audio, (std::vector<fs::path>{SessionPaths::render("mic", s.session()),
                                                          SessionPaths::render("system", s.session())}))
            << name;
        EXPECT_EQ(fs::exists(s.session() / "derived"), c.keepDerived) << name;

        ASSERT_TRUE(result.runID) << name;
        // Parsing and printing again gives the ID in its standard form, so the comparison below
        // fails for an ID that is valid but written in lower case.
        const std::optional<UUID> id = UUID::parse(*result.runID);
        ASSERT_TRUE(id) << *result.runID;
        EXPECT_EQ(id->uuidString(), *result.runID) << "upper-case";
        EXPECT_TRUE(result.published) << name;
        EXPECT_EQ(result.othersInRoom, true) << name;
        EXPECT_FALSE(result.problem) << name;
        // True in person as well, where no echo stage ran: the flag does not mean that the stage
        // took place.
        EXPECT_TRUE(result.echoChecked) << name;
        // The result, the head and the stored run are read separately, so an ID that was returned
        // but never made the head would show here.
        EXPECT_EQ(SessionSpeakerStore::readHead(s.session(), testsupport::testEnv())->runID, *result.runID) << name;
        const DiarizationRun published = SessionSpeakerStore::readRun(*result.runID, s.session(),
                                                                      testsupport::testEnv());
        // The expected text is built from the stored run, which ties the message to what was
        // published and not to a fixed wording.
        EXPECT_EQ(result.message, SpeakerAnalysis::labelledMessage(published, false)) << name;
        EXPECT_EQ(published.alignment.parameters.echoWindowSeconds, c.echoWindow) << name;
        ASSERT_TRUE(published.engine) << name;
        EXPECT_EQ(published.engine->engine, FakeDiarizer::fakeInfo().engine) << name;

        // The run's record on disk names the new run and the setting.
        const auto record = SessionFiles::postProcessingRecord(s.session(), s.manifest, testsupport::testEnv());
        ASSERT_TRUE(record) << name;
        EXPECT_EQ(record->runID, result.runID) << name;
        EXPECT_EQ(record->othersInRoom, true) << name;

        // Only the presence of the messages is checked here; the order of the reports has a test
        // of its own.
        const std::vector<std::string> messages = run.messages();
        for (const char* expected : {"Preparing microphone audio\u2026", "Preparing system audio\u2026",
                                     "Labelling speakers (microphone)\u2026", "Labelling speakers (system audio)\u2026",
                                     "Matching speakers to the transcript\u2026"}) {
            EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end()) << expected;
        }
        // The comparison of voices must be announced exactly when there are people to compare
        // with, so an unexpected message fails the test as much as a missing one.
        EXPECT_EQ(std::find(messages.begin(), messages.end(), std::string("Comparing voices\u2026")) != messages.end(),
                  c.people)
            << name;
    }
}

TEST_F(MeetingPostProcessorSpeakers, RendersOnlyWhenTheDiskHasRoomForThem) {
    // One text serves as the reason of all three skipped stages and as the problem in the result.
    const std::string noRoom =
        "Not enough disk space to label speakers. Free some space, then label them again; labelling alone is not "
        "available from the command line yet.";
    struct Case {
        std::string name;
        std::int64_t belowNeed;  // free bytes: the need less this
        bool throws;
        bool diskLow;
        bool rendered;
        std::int64_t asked;
        std::size_t logLines;
    };
    // The limit is inclusive: exactly the need is enough, one byte less is not. A recording that
    // stopped for low disk is refused without measuring, hence zero questions although the space
    // would do. A measurement that throws does not stop the renders; it costs one log line.
    const std::vector<Case> cases{
        {"exactly the need", 0, false, false, true, 1, 0},
        {"a byte less", 1, false, false, false, 1, 0},
        {"stopped for low disk", 0, false, true, false, 0, 0},
        {"unmeasurable", 0, true, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        // The lengths are those of the renders, not of the recording: 60 and 5 are the gap limit
        // and the kept silence, as in a render. Other values would move the limit and break the
        // case that sits exactly on it.
        const double seconds = TrackRenderer::renderedSeconds(s.manifest, "mic", 60, 5) +
                               TrackRenderer::renderedSeconds(s.manifest, "system", 60, 5);
        // The need is 32000 bytes for each rendered second and a further 1e9 bytes, rounded up.
        // Ten seconds over both tracks would make 320,000 + 1,000,000,000 = 1,000,320,000 bytes,
        // and the second case would then offer 1,000,319,999.
        const auto need = static_cast<std::int64_t>(std::ceil(seconds * 32000 + 1e9));
        auto space = std::make_shared<testsupport::CountingFreeSpace>(need - c.belowNeed, c.throws);
        PostProcessingOptions options;
        if (c.diskLow) options.stopReason = StopReason::diskLow;
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        Labelling run(s, diarizer, options, nullptr, space);
        LogCapture logs;
        const SpeakerResult result = run.label();

        EXPECT_EQ(space->asked, c.asked) << c.name;
        const auto lines = logs.messages("postprocess");
        // The count is taken for all the rows, so the ones that can measure the space must log no
        // such line.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.starts_with("Cannot measure free space before rendering: ");
                                }),
                  static_cast<std::ptrdiff_t>(c.logLines))
            << c.name;
        // Where rendering goes ahead, the first outcome and the published flag are enough, as the
        // later stages are covered by other tests.
        if (c.rendered) {
            EXPECT_EQ(run.outcomes().front(), (StageLine{"render", "succeeded", std::nullopt})) << c.name;
            EXPECT_TRUE(result.published) << c.name;
            continue;
        }
        // The list has no echo entry: a refusal at the disk check ends the work before any stage
        // that needs audio.
        EXPECT_EQ(run.outcomes(), (std::vector<StageLine>{{"render", "skipped", noRoom},
                                                          {"diarize", "skipped", noRoom},
                                                          {"align", "skipped", noRoom}}))
            << c.name;
        EXPECT_EQ(result.problem, noRoom) << c.name;
        EXPECT_FALSE(result.published) << c.name;
        // The diarizer must not be asked when there is nothing rendered to give it.
        EXPECT_TRUE(diarizer->tracks.empty()) << c.name;
        EXPECT_FALSE(fs::exists(SessionPaths::render("mic", s.session()))) << c.name;
    }
}

TEST_F(MeetingPostProcessorSpeakers, TheEntryStopsOrShortensLabellingWhereItCannotOrMustNotRun) {
    // The defaults describe a run that published nothing in a meeting with others in the room. A
    // row lists its leading values and leaves the rest, so a new field belongs at the end or every
    // row has to be gone through.
    struct Expected {
        std::vector<StageLine> outcomes{};
        std::optional<std::string> problem{};
        std::optional<std::string> message{};
        bool runIDIsEarlier = false;  // else none, or a new one when published
        bool published = false;
        bool echoChecked = false;
        std::optional<bool> othersInRoom = true;
        bool echoRendered = false;  // the echo check rendered the tracks for itself
    };
    // The outcome when labelling does not start: render, diarize and align are all skipped for the
    // same reason.
    const auto three = [](const std::string& text) {
        return std::vector<StageLine>{{"render", "skipped", text}, {"diarize", "skipped", text},
                                      {"align", "skipped", text}};
    };
    // The recording a case starts from.
    using Recording = const LabelSession& (testsupport::LabelRecordings::*)();
    using Recordings = testsupport::LabelRecordings;
    // The recording is named by a member function and not held by value, so it is fetched from the
    // suite's recordings when the row runs, not when the table is built.
    struct Case {
        std::string name;
        Recording from;
        std::function<void(LabelSession&)> prepare;  // after meeting.json of a call with others in the room
        bool diarizer;
        Expected expected;
    };
    const std::string deletedText = "The recording's audio was deleted, so speakers can't be labelled.";
    // A skipped diarizer does not always mean no labels. The microphone alone with nobody else in
    // the room needs none, and a recording without models gets one speaker for each track; both
    // still align and publish. The remaining rows publish nothing and leave the head as it was.
    const std::vector<Case> cases{
        {"meeting.json of another session", &Recordings::twoTracks,
         [](LabelSession& s) {
             // Starts from a valid file and changes just the session ID, so it can be parsed but
             // must not be believed. That is why the row expects no value for `othersInRoom`.
             MeetingInfo other = SessionFiles::meetingInfo(s.session(), s.manifest, testsupport::testEnv());
             other.sessionID = "another";
             s.writeMeetingInfo(other);
         },
         true,
         {three("Cannot read meeting.json: meeting.json belongs to another session."),
          "Cannot read meeting.json: meeting.json belongs to another session.", std::nullopt, false, false, false,
          std::nullopt}},
        {"a call on the microphone alone, nobody in the room", &Recordings::microphoneOnly,
         [](LabelSession& s) { s.writeMeeting(MeetingMode::call, false); }, true,
         {{{"render", "skipped", "No track needs speaker labels."},
           {"diarize", "skipped", "No track needs speaker labels."},
           {"align", "succeeded", std::nullopt}},
          std::nullopt, std::nullopt, false, true, true, false}},
        {"an edited head on this transcript", &Recordings::labelledCall, [](LabelSession& s) { s.editHead(); }, true,
         {three(editedText), editedText, std::nullopt, true, false, true}},
        {"no diarizer, earlier labels", &Recordings::labelledCall, [](LabelSession&) {}, false,
         {three("Speaker models are not installed. Run murmel setup --speakers to install them."),
          std::nullopt, "Kept the earlier speaker labels: " + noModels, true}},
        // Without speaker models each track is one speaker (the details in
        // MeetingPostProcessorByTrackTests).
        {"no diarizer, no labels", &Recordings::twoTracks, [](LabelSession&) {}, false,
         {{{"render", "skipped", byTrackText},
           {"diarize", "skipped", byTrackText},
           {"echo", "succeeded", noEchoText},
           {"align", "succeeded", std::nullopt}},
          std::nullopt,
          std::nullopt,
          false,
          true,
          true,
          true,
          true}},
        {"deleted audio", &Recordings::twoTracks, [](LabelSession& s) { s.markAudioDeleted(); }, true,
         {three(deletedText), deletedText}},
    };
    for (const Case& c : cases) {
        LabelSession s((recordings().*c.from)());
        // Every row starts as a call with others in the room; the preparation comes after it
        // because some rows write meeting.json again.
        s.writeMeeting(MeetingMode::call, true);
        c.prepare(s);
        // Read after the preparation, so that it is the head `label` will find, including one that
        // the preparation has edited.
        const std::optional<std::string> earlier = s.headRunID();
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        // A null diarizer stands for speaker models that are not installed. The scripted one is
        // created regardless, so that its list of tracks can be checked below in each row.
        Labelling run(s, c.diarizer ? diarizer : nullptr, {});
        const SpeakerResult result = run.label();

        const Expected& e = c.expected;
        EXPECT_EQ(run.outcomes(), e.outcomes) << c.name;
        EXPECT_EQ(result.problem, e.problem) << c.name;
        if (e.published) {
            // A row that publishes leaves its message empty in the table, because the text depends
            // on the stored run and is worked out from it here.
            EXPECT_EQ(result.message, SpeakerAnalysis::labelledMessage(
                                          SessionSpeakerStore::readRun(*result.runID, s.session(),
                                                                       testsupport::testEnv()), false))
                << c.name;
            // A published run must have a new ID and become the head; an ID equal to the earlier
            // one would mean that old labels were passed off as new.
            EXPECT_NE(result.runID, earlier) << c.name;
            EXPECT_EQ(s.headRunID(), result.runID) << c.name;
        } else {
            EXPECT_EQ(result.message, e.message) << c.name;
            // Keeping the earlier labels and having none are different results: the first returns
            // the ID of the earlier run, the second returns nothing. In both the head must not
            // move.
            EXPECT_EQ(result.runID, e.runIDIsEarlier ? earlier : std::nullopt) << c.name;
            EXPECT_EQ(s.headRunID(), earlier) << c.name;
        }
        EXPECT_EQ(result.published, e.published) << c.name;
        EXPECT_EQ(result.echoChecked, e.echoChecked) << c.name;
        EXPECT_EQ(result.othersInRoom, e.othersInRoom) << c.name;
        // Holds for the rows that publish too: neither of them gets its labels from the diarizer.
        EXPECT_TRUE(diarizer->tracks.empty()) << c.name;
        // Only the row that labels by track leaves a render, although its render stage is recorded
        // as skipped: the echo check needed the audio and made it.
        EXPECT_EQ(fs::exists(SessionPaths::render("mic", s.session())), e.echoRendered) << c.name;
    }
}

TEST_F(MeetingPostProcessorSpeakers, DiarizerProgressIsClampedAndTheEnginesOwnSettingsWin) {
    LabelSession s(recordings().twoTracks());
    s.writeMeeting(MeetingMode::call, true);
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    // The engine states a threshold of 0.5 while the options below ask for 0.9, so the published
    // run shows which of the two is believed.
    diarizer->info.configuration = {{"threshold", "0.5"}};
    diarizer->during = [](const DiarizationRequest& request, const SpeakerDiarizer::Progress& progress) {
        if (request.track != "mic") return;
        // Finite values are brought into 0 to 1: 1.7 becomes 1.0 and -0.2 becomes 0.0. A value
        // that is not a number and an infinite one are still reported, but without a fraction, so
        // infinity is not taken for 1.0. The last value, 0.5, passes unchanged.
        for (const double fraction : {1.7, -0.2, std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), 0.5}) {
            progress(fraction);
        }
    };
    PostProcessingOptions options;
    // The second setting is one the engine does not state. It must survive in the published
    // configuration, so the two sets are merged and the engine wins where both name a key.
    options.engineOverrides = {{"threshold", "0.9"}, {"exclusiveSegments", "true"}};
    Labelling run(s, diarizer, options);
    const SpeakerResult result = run.label();

    std::vector<std::optional<double>> fractions;
    for (const PostProcessingProgress& report : run.reports()) {
        // Reports without a usable fraction are kept as empty entries, so that a dropped report
        // and an emptied one can be told apart.
        if (report.stage == PostProcessingStage::diarize && report.track == "mic") fractions.push_back(report.fraction);
    }
    // The stage's first report, the track's, then the engine's.
    EXPECT_EQ(fractions, (std::vector<std::optional<double>>{0.0, 0.0, 1.0, 0.0, std::nullopt, std::nullopt, 0.5}));
    const DiarizationRun published = SessionSpeakerStore::readRun(*result.runID, s.session(), testsupport::testEnv());
    EXPECT_EQ(published.engine->configuration,
              (std::map<std::string, std::string>{{"exclusiveSegments", "true"}, {"threshold", "0.5"}}));
}

TEST_F(MeetingPostProcessorSpeakers, ADiarizerErrorSkipsAlignmentAndAStopThrowsWithoutAnOutcome) {
    {
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        diarizer->error = AurenError::unavailable("The speaker model is damaged.");
        Labelling run(s, diarizer, {});
        const SpeakerResult result = run.label();
        const std::string text = "Speaker labelling failed: The speaker model is damaged.";
        // The echo entry stands for itself in the expected list, which leaves its detail open; its
        // stage is checked separately below.
        EXPECT_EQ(run.outcomes(), (std::vector<StageLine>{{"render", "succeeded", std::nullopt},
                                                          run.outcomes().at(1),
                                                          {"diarize", "failed", "The speaker model is damaged."},
                                                          {"align", "skipped", text}}));
        EXPECT_EQ(run.outcomes().at(1).stage, "echo");
        // The engine's own words go into the diarize outcome, while the result and the skipped
        // alignment carry them behind a prefix that says what failed.
        EXPECT_EQ(result.problem, text);
        // The echo check comes before the diarizer, so a failure there does not undo it.
        EXPECT_TRUE(result.echoChecked);
        EXPECT_FALSE(result.published);
        EXPECT_TRUE(fs::exists(SessionPaths::render("system", s.session()))) << "the renders stay";
    }
    {
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        std::stop_source stop;
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        // The stop comes with the second track, when the first is already done. This shows that
        // finished work on one track is thrown away and not published by itself.
        diarizer->during = [&](const DiarizationRequest& request, const SpeakerDiarizer::Progress&) {
            if (request.track == "system") stop.request_stop();
        };
        Labelling run(s, diarizer, {});
        EXPECT_THROW(run.label(stop.get_token()), CancellationError);
        // The interrupted diarize stage gets no outcome at all, neither failed nor skipped; the
        // exception alone tells the caller.
        EXPECT_EQ(run.stageNames(), (std::vector<std::string>{"render", "echo"}));
        EXPECT_EQ(diarizer->tracks, (std::vector<std::string>{"mic", "system"}));
        EXPECT_FALSE(s.headRunID());
    }
}

TEST_F(MeetingPostProcessorSpeakers, TracksRenderedTogetherReportAndFailInTrackOrder) {
    {
        // Each track's reports come whole, the microphone's first.
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        Labelling run(s, std::make_shared<ScriptedDiarizer>(), {});
        ASSERT_TRUE(run.label().published);
        std::vector<std::string> order;
        std::map<std::string, std::vector<double>> fractions;
        for (const PostProcessingProgress& report : run.reports()) {
            if (report.stage != PostProcessingStage::render) continue;
            // Both values are read without a further check below, so a render report that lacks
            // one ends the test here.
            ASSERT_TRUE(report.track && report.fraction);
            // A track is added only when it differs from the one before. Mixed reports would give
            // mic, system, mic and so on, so a list of exactly two proves that each track's
            // reports came in one block.
            if (order.empty() || order.back() != *report.track) order.push_back(*report.track);
            fractions[*report.track].push_back(*report.fraction);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"mic", "system"}));
        for (const auto& [track, values] : fractions) {
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << track;
            // Rising values alone would allow a render that stops reporting early, so the last one
            // has to be exactly 1.0.
            EXPECT_EQ(values.back(), 1.0) << track;
        }
    }
    struct Case {
        std::vector<std::string> damaged;
        std::string failing;  // the track whose error the stage reports
    };
    // With both tracks damaged the microphone's error is expected, whichever render fails first,
    // so that the same damage gives the same message each time.
    const std::vector<Case> cases{{{"system"}, "system"}, {{"mic"}, "mic"}, {{"mic", "system"}, "mic"}};
    for (const Case& c : cases) {
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        for (const std::string& track : c.damaged) {
            // Truncating leaves a file that exists under its expected name but cannot be read as
            // audio. The session is a copy, so the suite's shared recordings stay whole.
            std::ofstream(s.session() / "audio" / track / "000001.caf", std::ios::binary | std::ios::trunc)
                << "not audio at all";
        }
        std::string description;
        try {
            // Rendering the damaged track directly yields the error text that the stage should
            // report, so the wording is not repeated here. The gap settings are those used for the
            // space estimate.
            TrackRenderer::render({.session = s.session(),
                                   .manifest = s.manifest,
                                   .track = c.failing,
                                   .to = SessionPaths::render(c.failing, s.session()),
                                   .compressGapsLongerThan = 60,
                                   .keptSilence = 5, .env = testsupport::testEnv()});
        } catch (const AurenError& error) {
            description = error.what();
        }
        // An empty text would mean that the direct render did not fail, and the comparisons below
        // would then have nothing to say.
        ASSERT_FALSE(description.empty()) << c.failing;
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        Labelling run(s, diarizer, {});
        const SpeakerResult result = run.label();
        EXPECT_EQ(run.outcomes().front(), (StageLine{"render", "failed", description})) << c.failing;
        EXPECT_EQ(result.problem, "Cannot prepare the audio for speaker labelling: " + description) << c.failing;
        EXPECT_TRUE(diarizer->tracks.empty()) << c.failing;
    }
    {
        // A stop before the renders start stops both, without an outcome.
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        std::stop_source stop;
        // Requested before `label` is called, so neither render may begin; the missing outcomes
        // and the missing file both follow from that.
        stop.request_stop();
        Labelling run(s, std::make_shared<ScriptedDiarizer>(), {});
        EXPECT_THROW(run.label(stop.get_token()), CancellationError);
        EXPECT_TRUE(run.outcomes().empty());
        EXPECT_FALSE(fs::exists(SessionPaths::render("system", s.session())));
    }
}

// Both renders, the microphone's on the run's thread and the system audio's
// on the thread beside it, write with the run's file steps: a step refused
// there fails the render stage with that track's sentence.
TEST_F(MeetingPostProcessorSpeakers, TracksRenderedTogetherWriteWithTheRunsFileSteps) {
    for (const std::string track : {"mic", "system"}) {
        SCOPED_TRACE(track);
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, true);
        // The hook sees each file step as a text, here "create" and the name of the finished file,
        // such as "create mic-16k.caf". The name picks out one track's render among the steps of
        // both threads.
        const std::string refused = "create " + SessionPaths::render(track, s.session()).filename().string();
        // A returned error number makes the step fail with it, and 0 lets it go ahead. All other
        // steps, the other track's included, therefore work as usual.
        const SystemEnv env = testsupport::envWithHooks(
            {.failCall = [refused](const std::string& call) { return call == refused ? ENOSPC : 0; }});
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        Labelling run(s, diarizer, {}, nullptr,
                      std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()), env);
        const SpeakerResult result = run.label();
        // The sentence names the render itself and not its temporary file, and ends with the
        // system's text for ENOSPC.
        const std::string description = "Cannot create a temporary file for " + track +
                                        "-16k.caf: No space left on device.";
        // The first outcome is read next, which would be undefined on an empty list.
        ASSERT_FALSE(run.outcomes().empty());
        EXPECT_EQ(run.outcomes().front(), (StageLine{"render", "failed", description}));
        EXPECT_EQ(result.problem, "Cannot prepare the audio for speaker labelling: " + description);
        EXPECT_TRUE(diarizer->tracks.empty());
    }
}

}  // namespace MeetingPostProcessorSpeakersTests
}  // namespace auren
