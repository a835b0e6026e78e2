#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionWordFixesCommand.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Finishing/PostProcessing/WordFixes/WordFixFixtures.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Workspace/SessionCommands/PipelineProbe.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionWordFixesCommandTests {

namespace fs = std::filesystem;

StageOutcome stage(const PostProcessingStage& name, std::optional<std::string> message) {
    return StageOutcome{name, StageResult::succeeded, std::move(message), 1.5};
}

PostProcessingRecord recordOf(const PostProcessingState& state, std::optional<std::string> message,
                              std::vector<StageOutcome> stages) {
    PostProcessingRecord record;
    record.sessionID = "S-1";
    record.state = state;
    record.message = std::move(message);
    record.stages = std::move(stages);
    return record;
}

// The pipeline command's summary of `record` with `message` in place of its
// own, followed by `stageMessage` when there is one.
std::string expectedSummary(PostProcessingRecord record, std::optional<std::string> message,
                            const std::optional<std::string>& stageMessage, const fs::path& session) {
    record.message = std::move(message);
    std::string line = SessionDiarizeCommand::summary(record, session, testsupport::testEnv());
    if (stageMessage) line += " " + *stageMessage;
    return line;
}

// --- The summary line ---

TEST(SessionWordFixesCommand, DropsOnlyALeadingCountNoteFromTheMessage) {
    struct Case {
        std::optional<std::string> message;
        std::optional<std::string> kept;
    };
    const std::vector<Case> cases{
        {"Fixed 3 misheard words.", std::nullopt},
        {"Fixed 1 misheard word.", std::nullopt},
        {"Fixed 1 misheard word. Speaker labels kept.", "Speaker labels kept."},
        // The label sentence after the note names "words." itself.
        {"Fixed 1 misheard word. Kept the speaker labels on the fixed words.",
         "Kept the speaker labels on the fixed words."},
        {"Fixed 12 misheard words.\n\tLabels kept.  ", "Labels kept."},
        {"Fixed 2 misheard words.   ", std::nullopt},
        // No count note at the front: the message stays whole.
        {"Fixed the speaker labels.", "Fixed the speaker labels."},
        {"Fixed the labels of the fixed words. Exports written.",
         "Fixed the labels of the fixed words. Exports written."},
        {"Fixed misheard words. Labels kept.", "Fixed misheard words. Labels kept."},
        {"Fixed 3 misheard words: 3 by corrections.", "Fixed 3 misheard words: 3 by corrections."},
        {"Speaker labels kept. Fixed 1 misheard word.", "Speaker labels kept. Fixed 1 misheard word."},
        {" Fixed 1 misheard word. Labels kept.", " Fixed 1 misheard word. Labels kept."},
        {"", ""},
        {std::nullopt, std::nullopt},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        const std::string label = c.message.value_or("(absent)");
        if (c.message) EXPECT_EQ(SessionWordFixesCommand::withoutCountNote(*c.message), c.kept) << label;
        for (const PostProcessingState& state : {PostProcessingState::succeeded, PostProcessingState::failed}) {
            const PostProcessingRecord record = recordOf(state, c.message, {});
            EXPECT_EQ(SessionWordFixesCommand::summary(record, session.path(), testsupport::testEnv()),
                      expectedSummary(record, c.kept, std::nullopt, session.path()))
                << label << " / " << state.rawValue;
        }
    }
}

TEST(SessionWordFixesCommand, EndsTheSummaryWithTheNewestWordFixMessage) {
    const std::string fixed = "Fixed 3 misheard words: 3 by corrections.";
    struct Case {
        std::string name;
        std::vector<StageOutcome> stages;
        std::optional<std::string> stageMessage;
    };
    const std::vector<Case> cases{
        {"word fixes among other stages",
         {stage(PostProcessingStage::transcript, "Transcript kept."), stage(PostProcessingStage::wordFixes, fixed),
          stage(PostProcessingStage::diarize, "Labelled.")},
         fixed},
        {"no word-fix stage", {stage(PostProcessingStage::transcript, "Transcript kept.")}, std::nullopt},
        {"no stages", {}, std::nullopt},
        {"word fixes without a message", {stage(PostProcessingStage::wordFixes, std::nullopt)}, std::nullopt},
        {"word fixes with an empty message", {stage(PostProcessingStage::wordFixes, "")}, std::nullopt},
        {"the newest word-fix outcome counts, even without a message",
         {stage(PostProcessingStage::wordFixes, fixed), stage(PostProcessingStage::wordFixes, std::nullopt)},
         std::nullopt},
        {"the newest of two messages",
         {stage(PostProcessingStage::wordFixes, "No misheard words to fix."),
          stage(PostProcessingStage::wordFixes, fixed)},
         fixed},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        const PostProcessingRecord record =
            recordOf(PostProcessingState::succeeded, "Fixed 3 misheard words.", c.stages);
        const std::string summary = SessionWordFixesCommand::summary(record, session.path(), testsupport::testEnv());
        EXPECT_EQ(summary, expectedSummary(record, std::nullopt, c.stageMessage, session.path())) << c.name;
        EXPECT_FALSE(summary.ends_with(" ")) << c.name;
    }
}

// --- The run around the pipeline ---

// A run of the command with a pipeline that answers `answer` (or throws
// `failure`) and keeps what it was handed.
struct SeamRun : testsupport::PipelineProbe {
    SeamRun() { answer = recordOf(PostProcessingState::succeeded, std::nullopt, {}); }

    SessionWordFixesCommand::Outcome run(const SessionWordFixesCommand::Request& request,
                                         std::shared_ptr<SpeakerDiarizer> givenDiarizer = nullptr,
                                         std::shared_ptr<const FreeSpaceProvider> givenFreeSpace = nullptr,
                                         std::shared_ptr<const SpeakerProfileStore> givenProfiles = nullptr,
                                         WordFixDependencies wordFixes = WordFixDependencies::none(),
                                         VoiceSampleSource samples = VoiceSampleSource::none(),
                                         std::stop_token stop = {}) {
        return SessionWordFixesCommand::run(request,
                                            {.voiceSamples = std::move(samples),
                                             .diarizer = std::move(givenDiarizer),
                                             .freeSpace = std::move(givenFreeSpace),
                                             .profiles = std::move(givenProfiles),
                                             .wordFixes = std::move(wordFixes),
                                             .workers = WorkerPool::current(),
                                             .env = testsupport::testEnv()},
                                            progressSink(),
                                            std::move(stop),
                                            runner(PostProcessingStage::wordFixes));
    }
};

TEST(SessionWordFixesCommand, TurnsTheRecordStateIntoTheExitCode) {
    struct Case {
        PostProcessingState state;
        std::int32_t exitCode;
    };
    const std::vector<Case> cases{
        {PostProcessingState::succeeded, 0}, {PostProcessingState::partial, 3}, {PostProcessingState::failed, 1},
        {PostProcessingState::skipped, 1},   {PostProcessingState::running, 1}, {PostProcessingState{"paused"}, 1},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        SeamRun seam;
        seam.answer = recordOf(c.state, "Fixed 1 misheard word. Speaker labels kept.",
                               {stage(PostProcessingStage::wordFixes, "Fixed 1 misheard word: 1 by corrections.")});
        const auto outcome = seam.run({session.path(), false});
        EXPECT_EQ(outcome, (SessionWordFixesCommand::Outcome{
                               seam.answer, c.exitCode, SessionWordFixesCommand::summary(seam.answer, session.path(),
                                                                                         testsupport::testEnv())}))
            << c.state.rawValue;
        EXPECT_EQ(SessionDiarizeCommand::exitCode(c.state), c.exitCode) << c.state.rawValue;
    }
}

TEST(SessionWordFixesCommand, RunsThePipelineWithTheWordFixesAskedFor) {
    const testsupport::TemporaryFolder session;
    const auto diarizer = std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{},
                                                         FakeDiarizer::fakeInfo(), std::nullopt);
    const auto freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max());
    const auto profiles = std::make_shared<SpeakerProfileStore>(session.path() / "Speakers", testsupport::testEnv());
    WordFixDependencies wordFixes = WordFixDependencies::none();
    wordFixes.timeout = std::chrono::seconds(7);
    const auto samples = VoiceSampleSource::make([](const fs::path&) { return nullptr; });

    for (const bool force : {false, true}) {
        SeamRun seam;
        seam.run({session.path(), force}, diarizer, freeSpace, profiles, wordFixes, samples);
        const PostProcessingOptions expected{
            .speakers = std::nullopt,
            .force = force,
            .keepDerived = false,
            .othersInRoom = std::nullopt,
            .engineOverrides = {},
            .forceVoiceData = false,
            .stopReason = std::nullopt,
            .languages = std::nullopt,
            .keepTranscript = false,
            .reconcileLiveHints = false,
            .fixWords = true,
            .deepTranscribe = false,
            .deepAnyLanguage = false,
        };
        EXPECT_EQ(seam.options, expected) << force;
        EXPECT_EQ(SessionWordFixesCommand::options({session.path(), force}), expected) << force;
        EXPECT_EQ(seam.session, session.path());
        EXPECT_EQ(seam.diarizer, diarizer);
        EXPECT_EQ(seam.freeSpace, freeSpace);
        EXPECT_EQ(seam.profiles, profiles);
        EXPECT_EQ(seam.wordFixTimeout, std::chrono::seconds(7));
        EXPECT_TRUE(seam.voiceSamples);
        EXPECT_EQ(seam.progress, std::vector<std::string>{"Working"});
    }
}

TEST(SessionWordFixesCommand, PassesThePipelinesErrorsAndStopThrough) {
    const testsupport::TemporaryFolder session;
    {
        const AurenError busy = AurenError::unavailable("Another Murmel process is processing this session.");
        SeamRun seam;
        seam.failure = std::make_exception_ptr(busy);
        EXPECT_EQ(testsupport::errorOf([&] { seam.run({session.path(), false}); }), busy);
    }
    {
        std::stop_source stop;
        stop.request_stop();
        SeamRun seam;
        seam.failure = std::make_exception_ptr(CancellationError());
        EXPECT_THROW(seam.run({session.path(), false}, nullptr, nullptr, nullptr, WordFixDependencies::none(),
                              VoiceSampleSource::none(), stop.get_token()),
                     CancellationError);
        EXPECT_TRUE(seam.stopRequested);
    }
}

// --- The real pipeline ---

// A meeting whose microphone heard "teh cat sat", saved and finished unless
// `recording`; the user's corrections say "teh → the". No speaker models.
class FixWordsMeeting {
public:
    explicit FixWordsMeeting(bool recording = false) {
        Transcript heard = WordFixFixtures::transcriptOf({WordFixFixtures::timedSegment("seg-1", "teh cat sat", 0)});
        heard.segments[0].track = "mic";
        heard.createdAt = dateFromUnixSeconds(1'700'000'000);
        fixture_.archive()->saveTranscript(heard, false);
        if (!recording) fixture_.close();
    }

    const fs::path& session() const { return fixture_.session(); }

    SessionWordFixesCommand::Outcome run(bool force = false) {
        WordFixDependencies wordFixes = WordFixDependencies::none();
        wordFixes.corrections = [] { return CorrectionList(std::vector<Correction>{{"teh", "the"}}); };
        return run(std::move(wordFixes), force);
    }

    SessionWordFixesCommand::Outcome run(WordFixDependencies wordFixes, bool force = false) {
        return SessionWordFixesCommand::run(
            {session(), force},
            {.freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
             .wordFixes = std::move(wordFixes),
             .workers = WorkerPool::current(),
             .env = testsupport::testEnv()},
            [this](const PostProcessingProgress& report) {
                const std::lock_guard lock(mutex_);
                progress_.push_back(report.message);
            });
    }

    std::vector<std::string> progress() const {
        const std::lock_guard lock(mutex_);
        return progress_;
    }
    std::string currentText() const { return SessionFiles::currentTranscript(session(), testsupport::testEnv()).value().segments.at(0).text; }
    // Every file of the session but the lock files, with its content.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(session())) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
            found[fs::relative(entry.path(), session()).string()] = testsupport::readFile(entry.path());
        }
        return found;
    }

private:
    testsupport::LiveSessionFixture fixture_;
    mutable std::mutex mutex_;
    std::vector<std::string> progress_;
};

TEST(SessionWordFixesCommand, FixesAMeetingsWordsOnceAndFindsThemFixedAfterwards) {
    FixWordsMeeting meeting;

    const auto first = meeting.run();
    EXPECT_EQ(first.exitCode, 0) << first.summary;
    EXPECT_TRUE(first.summary.ends_with(" Fixed 1 misheard word: 1 by corrections.")) << first.summary;
    EXPECT_EQ(first.summary.find("Fixed 1 misheard word."), std::string::npos) << first.summary;
    EXPECT_EQ(meeting.currentText(), "the cat sat");
    const auto progress = meeting.progress();
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Fixing misheard words\u2026"), progress.end());

    const auto second = meeting.run();
    EXPECT_EQ(second.exitCode, 0) << second.summary;
    EXPECT_TRUE(
        second.summary.ends_with(" The words were already fixed (1 misheard word: 1 by corrections)."))
        << second.summary;
    EXPECT_EQ(second.record.transcriptID, first.record.transcriptID);
}

// A model that answers by script, one step a question: the word it settles
// for, or "block" (no answer until the question is given up).
ModelFunction scriptedAnswers(std::shared_ptr<std::vector<std::string>> steps) {
    auto next = std::make_shared<std::size_t>(0);
    auto mutex = std::make_shared<std::mutex>();
    return [steps, next, mutex](const std::string&, const std::string&, std::stop_token token) {
        std::string step = "block";
        {
            const std::lock_guard lock(*mutex);
            if (*next < steps->size()) step = (*steps)[*next];
            *next += 1;
        }
        if (step == "block") {
            while (sleepFor(std::chrono::hours(1), token)) {
            }
        }
        return step;
    };
}

TEST(SessionWordFixesCommand, PlacesTheModelDidNotAnswerInTimeComeFirstAndLeaveTheRunPartlyDone) {
    struct Case {
        std::string name;
        std::vector<std::string> answers;  // for "cat", then "sat"
        std::int32_t exitCode;
        std::string leading;  // how the summary starts
        std::string text;     // the current transcript's words afterwards
    };
    const std::vector<Case> cases{
        {"every place timed out", {"block", "block"}, 3,
         "The local model did not answer in time for 2 places, which stay as written.", "teh cat sat"},
        {"one place timed out", {"block", "Satt"}, 3,
         "The local model did not answer in time for 1 place, which stay as written.", "teh cat Satt"},
        {"every place answered", {"cat", "sat"}, 0, "", "teh cat sat"},
    };
    for (const Case& c : cases) {
        FixWordsMeeting meeting;
        WordList words;
        words.add("Katt", WordListSource::user, dateFromUnixSeconds(1'700'000'000));
        words.addHeardAs({"cat"}, "Katt");
        words.add("Satt", WordListSource::user, dateFromUnixSeconds(1'700'000'000));
        words.addHeardAs({"sat"}, "Satt");
        WordFixDependencies wordFixes = WordFixDependencies::none();
        wordFixes.wordList = [words] { return words; };
        wordFixes.model = [model = scriptedAnswers(std::make_shared<std::vector<std::string>>(c.answers))](
                              const std::string&) { return WordFixDependencies::Model::available(model); };
        // Long enough for a scripted answer on a busy machine; what a blocked question waits.
        wordFixes.timeout = std::chrono::milliseconds(500);

        const auto outcome = meeting.run(std::move(wordFixes));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.summary;
        EXPECT_EQ(meeting.currentText(), c.text) << c.name;
        if (c.exitCode == 0) {
            EXPECT_EQ(outcome.record.state, PostProcessingState::succeeded) << c.name;
            EXPECT_TRUE(outcome.summary.ends_with(" No misheard words to fix.")) << c.name << ": " << outcome.summary;
            continue;
        }
        EXPECT_EQ(outcome.record.state, PostProcessingState::partial) << c.name;
        EXPECT_TRUE(outcome.summary.starts_with(c.leading)) << c.name << ": " << outcome.summary;
        EXPECT_EQ(outcome.summary.find("No misheard words to fix"), std::string::npos) << c.name;
        const std::optional<std::string> stageMessage = outcome.record.newestMessage(PostProcessingStage::wordFixes);
        ASSERT_TRUE(stageMessage) << c.name;
        EXPECT_EQ(stageMessage->find("No misheard words to fix"), std::string::npos) << c.name;
        EXPECT_NE(stageMessage->find(c.leading), std::string::npos) << c.name << ": " << *stageMessage;
    }
}

TEST(SessionWordFixesCommand, RefusesAMeetingItCannotProcessAndChangesNothing) {
    {
        FixWordsMeeting recording(true);
        const auto files = recording.files();
        EXPECT_EQ(testsupport::errorOf([&] { recording.run(); }),
                  AurenError::unavailable("This meeting is still recording. Stop it before labelling speakers."));
        EXPECT_EQ(recording.files(), files);
    }
    {
        FixWordsMeeting busy;
        const auto files = busy.files();
        const testsupport::LockHolderProcess holder(busy.session() / ".processing.lock");
        EXPECT_EQ(testsupport::errorOf([&] { busy.run(true); }),
                  AurenError::unavailable("Another Murmel process is processing this session."));
        EXPECT_EQ(busy.files(), files);
        EXPECT_EQ(busy.currentText(), "teh cat sat");
    }
}

}  // namespace SessionWordFixesCommandTests
}  // namespace auren
