/*
 * Checks the word-fixes command: first how it words its summary line, then how it wraps a run of
 * the pipeline. The summary tests build records by hand and take the diarize command's summary as
 * the reference, with the expected message put in place of the record's own. The run tests hand
 * the command a callback in place of the pipeline; it notes what it receives, reports once, and
 * then answers or throws. No test here processes a meeting, so a temporary folder is enough of a
 * session.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"
#include "AurenMeeting/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/SessionCommands/SessionWordFixesCommand.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SessionWordFixesCommandTests {

namespace fs = std::filesystem;

// The result is always succeeded and the last value fixed, so only the name and the message can
// make a difference to the summary.
StageOutcome stage(const PostProcessingStage& name, std::optional<std::string> message) {
    return StageOutcome{name, StageResult::succeeded, std::move(message), 1.5};
}

// The order of the stages is kept, and the last word-fix outcome in it is the one the summary must
// use.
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
    // The record is taken by value, so the caller's own record keeps its message and can still be
    // passed to the command under test.
    record.message = std::move(message);
    std::string line = SessionDiarizeCommand::summary(record, session);
    // An empty string would still add the joining space here, so a case that expects no ending has
    // to say std::nullopt and not "".
    if (stageMessage) line += " " + *stageMessage;
    return line;
}

// --- The summary line ---

TEST(SessionWordFixesCommand, DropsOnlyALeadingCountNoteFromTheMessage) {
    // An absent `kept` means that nothing is left to show. That differs from an empty string,
    // which stands for a message that was empty from the start.
    struct Case {
        std::optional<std::string> message;
        std::optional<std::string> kept;
    };
    // The note is "Fixed", a number and "misheard word." or "misheard words.", at the very front.
    // It is cut at its own full stop, and the rest loses the white space around it: "Fixed 12
    // misheard words.\n\tLabels kept.  " leaves "Labels kept.". Without a number, with a colon in
    // place of the full stop, or after a leading space, it is no count note and the message keeps
    // even its outer spaces.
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
        // withoutCountNote takes a string, so the absent message can be tested only through
        // summary() below.
        if (c.message) EXPECT_EQ(SessionWordFixesCommand::withoutCountNote(*c.message), c.kept) << label;
        // The note must be cut whether the run succeeded or failed, so both states go through the
        // same cases.
        for (const PostProcessingState& state : {PostProcessingState::succeeded, PostProcessingState::failed}) {
            const PostProcessingRecord record = recordOf(state, c.message, {});
            EXPECT_EQ(SessionWordFixesCommand::summary(record, session.path()),
                      expectedSummary(record, c.kept, std::nullopt, session.path()))
                << label << " / " << state.rawValue;
        }
    }
}

// The stage's message gives the count with its detail, so it takes the place of the shorter count
// note at the front of the record's message.
TEST(SessionWordFixesCommand, EndsTheSummaryWithTheNewestWordFixMessage) {
    const std::string fixed = "Fixed 3 misheard words: 3 by corrections.";
    struct Case {
        std::string name;
        std::vector<StageOutcome> stages;
        std::optional<std::string> stageMessage;
    };
    // The first case puts the word-fix outcome between two others, so it has to be found by stage
    // name. When there are two, the later one decides: if it has no message, the earlier message
    // is not used in its stead.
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
        // This message is nothing but a count note, so the expected summary is built without any
        // message. Keeping the note would give the count twice when the stage message follows.
        const PostProcessingRecord record =
            recordOf(PostProcessingState::succeeded, "Fixed 3 misheard words.", c.stages);
        const std::string summary = SessionWordFixesCommand::summary(record, session.path());
        EXPECT_EQ(summary, expectedSummary(record, std::nullopt, c.stageMessage, session.path())) << c.name;
        // Guards the joining space: a stage without a message, or with an empty one, must not
        // leave a space at the end of the line.
        EXPECT_FALSE(summary.ends_with(" ")) << c.name;
    }
}

// --- The run around the pipeline ---

// A run of the command with a pipeline that answers `answer` (or throws
// `failure`) and keeps what it was handed.
struct SeamRun {
    // To be set before run(). Tests that look only at the wiring leave it as a succeeded record
    // with no message and no stages.
    PostProcessingRecord answer = recordOf(PostProcessingState::succeeded, std::nullopt, {});
    // Takes precedence over `answer` when set.
    std::exception_ptr failure;

    // Has no value until the pipeline is reached, so comparing it with expected options also
    // proves that the call took place.
    std::optional<PostProcessingOptions> options;
    std::shared_ptr<SpeakerDiarizer> diarizer;
    std::shared_ptr<const FreeSpaceProvider> freeSpace;
    std::shared_ptr<const SpeakerProfileStore> profiles;
    // Read from the processor's word-fix dependencies; the test recognises its own dependencies by
    // the timeout it chose.
    std::optional<std::chrono::nanoseconds> wordFixTimeout;
    bool voiceSamples = false;
    bool stopRequested = false;
    fs::path session;
    std::vector<std::string> progress;

    // The callbacks refer to this object, which therefore must outlive the call. Only the request
    // is required; the other arguments have null or none() defaults.
    SessionWordFixesCommand::Outcome run(const SessionWordFixesCommand::Request& request,
                                         std::shared_ptr<SpeakerDiarizer> givenDiarizer = nullptr,
                                         std::shared_ptr<const FreeSpaceProvider> givenFreeSpace = nullptr,
                                         std::shared_ptr<const SpeakerProfileStore> givenProfiles = nullptr,
                                         WordFixDependencies wordFixes = WordFixDependencies::none(),
                                         VoiceSampleSource samples = VoiceSampleSource::none(),
                                         std::stop_token stop = {}) {
        return SessionWordFixesCommand::run(
            request, std::move(samples), std::move(givenDiarizer), std::move(givenFreeSpace),
            std::move(givenProfiles), LanguageDetectionDependencies{}, std::move(wordFixes),
            [this](const PostProcessingProgress& report) { progress.push_back(report.message); }, std::move(stop),
            [this](const MeetingPostProcessor& processor, const fs::path& folder,
                   const MeetingPostProcessor::Progress& report, std::stop_token token) {
                // The fields are filled before anything is thrown, so they can be read after a
                // failing run as well.
                options = processor.options;
                diarizer = processor.diarizer;
                freeSpace = processor.freeSpace;
                profiles = processor.profiles;
                wordFixTimeout = processor.wordFixes.timeout;
                voiceSamples = processor.voiceSamples.extractor.has_value();
                stopRequested = token.stop_requested();
                session = folder;
                // Sent through the command's reporter, not written to `progress` directly, so the
                // message arrives only if the command has connected the two.
                report(PostProcessingProgress{PostProcessingStage::wordFixes, std::nullopt, 0.0, "Working"});
                if (failure) std::rethrow_exception(failure);
                return answer;
            });
    }
};

TEST(SessionWordFixesCommand, TurnsTheRecordStateIntoTheExitCode) {
    struct Case {
        PostProcessingState state;
        std::int32_t exitCode;
    };
    // Partial has its own code 3, and everything but succeeded and partial gives 1. That includes
    // a state that has not ended, such as running, and raw text the command does not know, such as
    // "paused".
    const std::vector<Case> cases{
        {PostProcessingState::succeeded, 0}, {PostProcessingState::partial, 3}, {PostProcessingState::failed, 1},
        {PostProcessingState::skipped, 1},   {PostProcessingState::running, 1}, {PostProcessingState{"paused"}, 1},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        SeamRun seam;
        // The message has a count note followed by more text, and the stage has its own message,
        // so the summary in the outcome is put together from both.
        seam.answer = recordOf(c.state, "Fixed 1 misheard word. Speaker labels kept.",
                               {stage(PostProcessingStage::wordFixes, "Fixed 1 misheard word: 1 by corrections.")});
        const auto outcome = seam.run({session.path(), false});
        // Compares record, exit code and summary at once. The outer parentheses keep the commas
        // inside the braces from being read as separate macro arguments.
        EXPECT_EQ(outcome, (SessionWordFixesCommand::Outcome{
                               seam.answer, c.exitCode, SessionWordFixesCommand::summary(seam.answer, session.path())}))
            << c.state.rawValue;
        // The mapping is also called directly, so a failure here and above points to exitCode()
        // and a failure above alone to run().
        EXPECT_EQ(SessionWordFixesCommand::exitCode(c.state), c.exitCode) << c.state.rawValue;
    }
}

TEST(SessionWordFixesCommand, RunsThePipelineWithTheWordFixesAskedFor) {
    const testsupport::TemporaryFolder session;
    // This and the two objects below are recognised by pointer, so the processor must have
    // received exactly them. The diarizer has no outputs to give because it is never asked for
    // any.
    const auto diarizer = std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{},
                                                         FakeDiarizer::fakeInfo(), std::nullopt);
    const auto freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max());
    const auto profiles = std::make_shared<SpeakerProfileStore>(session.path() / "Speakers");
    WordFixDependencies wordFixes = WordFixDependencies::none();
    wordFixes.timeout = std::chrono::seconds(7);
    // An extractor that returns null will do: the test asks only whether the processor has one.
    const auto samples = VoiceSampleSource::make([](const fs::path&) { return nullptr; });

    // Force is the one option the request controls, so these two passes cover both forms of the
    // expected options.
    for (const bool force : {false, true}) {
        SeamRun seam;
        seam.run({session.path(), force}, diarizer, freeSpace, profiles, wordFixes, samples);
        // fixWords is on regardless of force, and no languages are given. The other switches are
        // listed as off so that a run which began to ask for extra work would fail the comparison.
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
        // options() works from the whole request, and the folder in it has no effect on the result
        // expected here.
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

// The command must let exceptions out unchanged, since an outcome made from them would hide a busy
// session or a cancelled run behind an ordinary exit code.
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
        // Requested up front, so there is no timing involved: the token reports the stop from the
        // moment the pipeline is called.
        stop.request_stop();
        SeamRun seam;
        seam.failure = std::make_exception_ptr(CancellationError());
        EXPECT_THROW(seam.run({session.path(), false}, nullptr, nullptr, nullptr, WordFixDependencies::none(),
                              VoiceSampleSource::none(), stop.get_token()),
                     CancellationError);
        // The exception is thrown by the callback in any case, so this is the line that shows the
        // caller's token reached the pipeline.
        EXPECT_TRUE(seam.stopRequested);
    }
}

}  // namespace SessionWordFixesCommandTests
}  // namespace auren
