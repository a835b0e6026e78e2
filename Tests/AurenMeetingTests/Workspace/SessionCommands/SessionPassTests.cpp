/*
 * Checks that the word-fix and language commands behave as thin passes over the post-processing
 * pipeline. A table of type-erased commands lets the same checks run on both: each entry can
 * describe its pass, run it against a probe that records what it was handed, or run it against the
 * real pipeline. The summary checks build their expected line from the speaker summary, the probe
 * checks cover exit codes, options, services, errors and stops, and the last test runs the real
 * pipeline on meetings it must refuse. Probes and meetings are made anew inside the loops, so no
 * case sees another's state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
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
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionLanguagesCommand.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionPass.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionWordFixesCommand.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Workspace/SessionCommands/SessionPassFixtures.hpp"

namespace auren {
namespace SessionPassTests {

namespace fs = std::filesystem;
using testsupport::passRecord;
using testsupport::passStage;
using testsupport::PassProbe;

// A pass command as the tables run it: a request for `session`, with
// `force` as asked, through a probe or the real pipeline.
struct PassCommand {
    std::string name;
    // Describes the pass without running anything; the tests read its options, session and stage,
    // and hand it to the summary.
    std::function<SessionPass::Pass(const fs::path& session)> pass;
    // The probe must outlive the call, since the tests set its answer or failure beforehand and
    // read what it recorded afterwards.
    std::function<SessionPass::Outcome(PassProbe& probe, const fs::path& session, PostProcessingServices services,
                                       std::stop_token stop)>
        probed;
    // Takes only the folder, because the services are fixed to the plain fixture ones and no stop
    // can be asked for.
    std::function<SessionPass::Outcome(const fs::path& session)> real;
};

// Hides the differing request types of the commands behind one struct. Command has to be named by
// the caller, which also lets a plain lambda convert to the std::function parameter. Each of the
// three closures keeps its own copy of the request factory and calls it per use, so one entry can
// serve many folders.
template <class Command>
PassCommand passCommand(std::string name, std::function<typename Command::Request(const fs::path&)> request) {
    return PassCommand{
        std::move(name), [request](const fs::path& session) { return Command::pass(request(session)); },
        [request](PassProbe& probe, const fs::path& session, PostProcessingServices services, std::stop_token stop) {
            return probe.run<Command>(request(session), std::move(services), std::move(stop));
        },
        [request](const fs::path& session) {
            // Passes three arguments where the probe passes five: the stop token and the runner
            // keep their defaults, and that is what sends this call to the real pipeline.
            return Command::run(request(session), testsupport::passServices(), [](const PostProcessingProgress&) {});
        }};
}

// The options test picks entries 0 and 1 by position as fix-words without and with force, so new
// entries belong after those two.
std::vector<PassCommand> passCommands() {
    return {
        passCommand<SessionWordFixesCommand>("fix-words",
                                             [](const fs::path& session) { return SessionWordFixesCommand::Request{session, false}; }),
        passCommand<SessionWordFixesCommand>("fix-words --force",
                                             [](const fs::path& session) { return SessionWordFixesCommand::Request{session, true}; }),
        passCommand<SessionLanguagesCommand>("languages en-US", [](const fs::path& session) {
            return SessionLanguagesCommand::Request{session, {"en-US"}, false};
        }),
        passCommand<SessionLanguagesCommand>("languages fr-CA,en-US", [](const fs::path& session) {
            return SessionLanguagesCommand::Request{session, {"fr-CA", "en-US"}, false};
        }),
    };
}

// --- The summary line ---

TEST(SessionPass, SaysTheNewestMessageOfThePassStageWhereThePassPutsIt) {
    const testsupport::TemporaryFolder session;
    // Worded differently from the record's own "Fixed 3 misheard words." below, so the test can
    // tell the stage's sentence from the record's message.
    const std::string fixed = "Fixed 3 misheard words: 3 by corrections.";
    struct Command {
        // Used only to label a failed expectation.
        std::string name;
        SessionPass::Pass pass;
        PostProcessingState state;
        std::optional<std::string> message;
        std::optional<std::string> shown;  // the message the speaker summary is made from
        // The expected line from the speaker summary and the stage's sentence.
        std::function<std::string(const std::string& speakers, const std::string& sentence)> joined;
    };
    // The two passes differ in both columns. For fix-words the record's message is left out of the
    // speaker summary and the stage's sentence goes at the end; for languages the message stays
    // and the sentence goes before the exports folder. With "Newer." the first line ends in "
    // Newer." and the second has "Newer. Exports: " and the folder.
    const std::vector<Command> commands{
        {"fix-words", SessionWordFixesCommand::pass({session.path(), false}), PostProcessingState::succeeded,
         "Fixed 3 misheard words.", std::nullopt,
         [](const std::string& speakers, const std::string& sentence) { return speakers + " " + sentence; }},
        {"languages", SessionLanguagesCommand::pass({session.path(), {"fr-CA", "en-CA"}, false}),
         PostProcessingState::partial, "Labelled 2 speakers in 9 turns.", "Labelled 2 speakers in 9 turns.",
         [&session](const std::string& speakers, const std::string& sentence) {
             return testsupport::beforeExports(speakers, sentence, session.path());
         }},
    };
    for (const Command& command : commands) {
        // Taken from the pass itself, so the same cases fit both commands; the reference stays
        // valid because the vector is const.
        const PostProcessingStage& own = command.pass.stage;
        struct Case {
            std::string name;
            std::vector<StageOutcome> stages;
            std::optional<std::string> sentence;
        };
        // The last outcome of the pass's own stage decides, whatever its result: a failed one
        // still gives its sentence. If it has no message or an empty one, nothing is added, and an
        // older sentence is not brought back.
        const std::vector<Case> cases{
            {"no stages", {}, std::nullopt},
            {"no outcome of the pass's stage", {passStage(PostProcessingStage::diarize, "Diarized.")}, std::nullopt},
            {"the pass's stage among other stages",
             {passStage(PostProcessingStage::transcript, "Transcript kept."), passStage(own, fixed),
              passStage(PostProcessingStage::diarize, "Labelled.")},
             fixed},
            {"an outcome without a message", {passStage(own, std::nullopt)}, std::nullopt},
            {"an empty message", {passStage(own, "")}, std::nullopt},
            {"the newest of two messages",
             {passStage(own, "No misheard words to fix."), passStage(own, "Newer.", StageResult::failed)},
             "Newer."},
            {"the newest outcome counts, even without a message",
             {passStage(own, fixed), passStage(own, std::nullopt)},
             std::nullopt},
        };
        for (const Case& c : cases) {
            const PostProcessingRecord record = passRecord(command.state, command.message, c.stages);
            // Only the message is swapped; state and stages stay equal to the record's, so the
            // speaker summary differs through the message alone.
            PostProcessingRecord shown = record;
            shown.message = command.shown;
            // Computed rather than spelled out, so this test pins where the sentence goes and not
            // the wording of the speaker summary.
            const std::string speakers =
                SessionDiarizeCommand::summary(shown, session.path(), testsupport::testEnv());
            const std::string summary = SessionPass::summary(record, command.pass, testsupport::testEnv());
            EXPECT_EQ(summary, c.sentence ? command.joined(speakers, *c.sentence) : speakers)
                << command.name << ": " << c.name;
            // Catches a separator space added for an absent or empty sentence.
            EXPECT_FALSE(summary.ends_with(" ")) << command.name << ": " << c.name;
        }
    }
}

// --- The run around the pipeline ---

TEST(SessionPass, TurnsTheRecordStateIntoTheExitCodeAndSummary) {
    struct Case {
        PostProcessingState state;
        std::int32_t exitCode;
    };
    // Only succeeded gives 0 and only partial gives 3. A state that is not final, such as running,
    // and an unknown one, such as "paused", count as failures with 1.
    const std::vector<Case> cases{
        {PostProcessingState::succeeded, 0}, {PostProcessingState::partial, 3}, {PostProcessingState::failed, 1},
        {PostProcessingState::skipped, 1},   {PostProcessingState::running, 1}, {PostProcessingState{"paused"}, 1},
    };
    const testsupport::TemporaryFolder session;
    for (const PassCommand& command : passCommands()) {
        const SessionPass::Pass pass = command.pass(session.path());
        for (const auto& c : cases) {
            PassProbe probe;
            probe.answer = passRecord(
                c.state, "Transcribed in English (United States). Fixed 1 misheard word. Speaker labels kept.",
                {passStage(PostProcessingStage::languages, "Transcribed in English (United States)."),
                 passStage(PostProcessingStage::wordFixes, "Fixed 1 misheard word: 1 by corrections.")});
            const auto outcome = command.probed(probe, session.path(), testsupport::passServices(), {});
            // Compares the whole outcome: the record must come back unchanged, next to the code
            // and the summary built from that same record.
            EXPECT_EQ(outcome, (SessionPass::Outcome{probe.answer, c.exitCode,
                                                     SessionPass::summary(probe.answer, pass, testsupport::testEnv())}))
                << command.name << " / " << c.state.rawValue;
            // Ties the passes to the diarize command's exit codes, so the two cannot drift apart
            // unnoticed.
            EXPECT_EQ(SessionDiarizeCommand::exitCode(c.state), c.exitCode) << c.state.rawValue;
        }
    }
}

// Gives each service a recognisable instance and checks that the probe received that very one;
// shared pointers compare by address, so an equal copy would not do.
TEST(SessionPass, RunsThePipelineWithThePassOptionsAndTheServicesGiven) {
    const testsupport::TemporaryFolder session;
    const auto diarizer = std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{},
                                                         FakeDiarizer::fakeInfo(), std::nullopt);
    const auto freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max());
    const auto profiles = std::make_shared<SpeakerProfileStore>(session.path() / "Speakers", testsupport::testEnv());
    WordFixDependencies wordFixes = WordFixDependencies::none();
    // A marker value: the check on the probe's timeout below finds these 7 seconds only if the
    // given dependencies were passed on.
    wordFixes.timeout = std::chrono::seconds(7);
    const auto samples = VoiceSampleSource::make([](const fs::path&) { return nullptr; });

    // Lists the fields a pass leaves off or empty beside the three that vary, so a pass that
    // switches on anything else fails the comparison.
    const auto options = [](bool force, std::optional<std::vector<std::string>> languages, bool fixWords) {
        return PostProcessingOptions{
            .speakers = std::nullopt,
            .force = force,
            .keepDerived = false,
            .othersInRoom = std::nullopt,
            .engineOverrides = {},
            .forceVoiceData = false,
            .stopReason = std::nullopt,
            .languages = std::move(languages),
            .keepTranscript = false,
            .reconcileLiveHints = false,
            .fixWords = fixWords,
            .deepTranscribe = false,
            .deepAnyLanguage = false,
        };
    };
    // Captures the list and the flag by value, because the request is built later, after this call
    // has returned.
    const auto languages = [](std::vector<std::string> given, bool force) {
        return passCommand<SessionLanguagesCommand>("languages", [given, force](const fs::path& folder) {
            return SessionLanguagesCommand::Request{folder, given, force};
        });
    };
    struct Case {
        PassCommand command;
        PostProcessingOptions expected;
    };
    // Fix-words sets no languages and turns word fixing on; languages does the reverse. Cleaning
    // trims, drops blank entries, turns an underscore into a hyphen and keeps the order: " fr_CA
    // ", "", "en-US", tab becomes fr-CA, en-US.
    const std::vector<Case> cases{
        {passCommands()[0], options(false, std::nullopt, true)},
        {passCommands()[1], options(true, std::nullopt, true)},
        // The languages cleaned.
        {languages({"fr-CA", " ", "en-CA"}, false), options(false, std::vector<std::string>{"fr-CA", "en-CA"}, false)},
        {languages({" fr_CA ", "", "en-US", "\t"}, true),
         options(true, std::vector<std::string>{"fr-CA", "en-US"}, false)},
        {languages({"de-DE"}, false), options(false, std::vector<std::string>{"de-DE"}, false)},
    };
    for (const auto& c : cases) {
        PassProbe probe;
        c.command.probed(probe,
                         session.path(),
                         {.voiceSamples = samples,
                          .diarizer = diarizer,
                          .freeSpace = freeSpace,
                          .profiles = profiles,
                          .wordFixes = wordFixes,
                          .workers = WorkerPool::current(),
                          .env = testsupport::testEnv()},
                         {});
        // Adds the first expected language to the label; front() needs a non-empty list, so a case
        // with an empty one would break here.
        const std::string name = c.command.name + (c.expected.languages ? " " + c.expected.languages->front() : "");
        EXPECT_EQ(probe.options, c.expected) << name;
        // The pass described on its own must agree with what the run handed to the pipeline.
        EXPECT_EQ(c.command.pass(session.path()).options, c.expected) << name;
        EXPECT_EQ(c.command.pass(session.path()).session, session.path()) << name;
        EXPECT_EQ(probe.calls, 1) << name;
        EXPECT_EQ(probe.session, session.path()) << name;
        EXPECT_EQ(probe.diarizer, diarizer) << name;
        EXPECT_EQ(probe.freeSpace, freeSpace) << name;
        EXPECT_EQ(probe.profiles, profiles) << name;
        EXPECT_EQ(probe.wordFixTimeout, std::chrono::seconds(7)) << name;
        EXPECT_TRUE(probe.deepTranscriberRefuses) << name;
        EXPECT_TRUE(probe.voiceSamples) << name;
        // Exactly one report must arrive, so a lost or additional one fails.
        EXPECT_EQ(probe.progress, std::vector<std::string>{"Working"}) << name;
    }
}

// An error from the pipeline must reach the caller as it is, not turned into an outcome with an
// exit code.
TEST(SessionPass, PassesThePipelinesErrorsAndStopThrough) {
    const testsupport::TemporaryFolder session;
    for (const PassCommand& command : passCommands()) {
        {
            const AurenError busy = AurenError::unavailable("Another Murmel process is processing this session.");
            PassProbe probe;
            probe.failure = std::make_exception_ptr(busy);
            EXPECT_EQ(testsupport::errorOf(
                          [&] { command.probed(probe, session.path(), testsupport::passServices(), {}); }),
                      busy)
                << command.name;
        }
        {
            std::stop_source stop;
            // Requested before the run, so the token already reads as stopped when the pipeline is
            // called. The exception comes from the probe's failure, not from the token, which is
            // why stopRequested is checked separately.
            stop.request_stop();
            PassProbe probe;
            probe.failure = std::make_exception_ptr(CancellationError());
            EXPECT_THROW(command.probed(probe, session.path(), testsupport::passServices(), stop.get_token()),
                         CancellationError)
                << command.name;
            EXPECT_TRUE(probe.stopRequested) << command.name;
        }
    }
}

// --- The real pipeline ---

TEST(SessionPass, RefusesAMeetingItCannotProcessAndChangesNothing) {
    for (const PassCommand& command : passCommands()) {
        {
            // True leaves the live session open, which is what makes the meeting count as still
            // recording.
            const testsupport::SavedPassMeeting recording(true);
            const auto files = recording.files();
            EXPECT_EQ(testsupport::errorOf([&] { command.real(recording.session()); }),
                      AurenError::unavailable("This meeting is still recording. Stop it before labelling speakers."))
                << command.name;
            EXPECT_EQ(recording.files(), files) << command.name;
        }
        {
            const testsupport::SavedPassMeeting busy;
            // Lock files are left out of this snapshot, so taking it before the holder starts does
            // not make the later comparison differ.
            const auto files = busy.files();
            // Holds the processing lock from another process until the end of this block, so it
            // covers both the run and the file comparison.
            const testsupport::LockHolderProcess holder(busy.session() / ".processing.lock");
            EXPECT_EQ(testsupport::errorOf([&] { command.real(busy.session()); }),
                      AurenError::unavailable("Another Murmel process is processing this session."))
                << command.name;
            EXPECT_EQ(busy.files(), files) << command.name;
        }
        {
            const testsupport::TemporaryFolder folder;
            // An empty folder with a session-like name: the name alone must not be enough. The
            // expected error gives just the folder's name, not its full path.
            const fs::path notASession = folder.path() / "Notes.auren";
            fs::create_directories(notASession);
            EXPECT_EQ(testsupport::errorOf([&] { command.real(notASession); }),
                      AurenError::invalidInput("Notes.auren is not a Murmel session folder."))
                << command.name;
            // Stricter than the snapshots above, since a leftover lock file would fail it too.
            EXPECT_TRUE(fs::is_empty(notASession)) << command.name;
        }
    }
}

}  // namespace SessionPassTests
}  // namespace auren
