/*
 * Checks the languages command in three settings: the wording of its summary line, a run whose
 * pipeline is replaced by a callback, and runs on a meeting on disk that must be refused. The
 * summary tests compare with the diarize command's summary of an adjusted record, so they pin what
 * is cut and added and leave that command's own wording open. In the callback runs the command's
 * processor, folder, token and progress sink are copied into fields, which the tests read once the
 * run has returned or thrown. The disk tests take a snapshot of the session's files before the run
 * and compare it afterwards, since a refusal must leave the content as it was.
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
#include "AurenMeeting/SessionCommands/SessionLanguagesCommand.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SessionLanguagesCommandTests {

namespace fs = std::filesystem;

// The order matters: the lead "Transcribed in French (Canada) and English (Canada)." names the
// languages in the order of this list, and the summary cuts a lead only when it fits the list it
// is given.
const std::vector<std::string> frenchAndEnglish{"fr-CA", "en-CA"};

// The last value is the same for each outcome, so outcomes built here differ only in name, result
// and message.
StageOutcome languagesStage(const PostProcessingStage& name, std::optional<std::string> message,
                            StageResult result = StageResult::succeeded) {
    return StageOutcome{name, result, std::move(message), 2.5};
}

// The stages keep the order they are given in, and the tests on the newest outcome count on that:
// the last one in the list is the newest.
PostProcessingRecord languagesRecord(const PostProcessingState& state, std::optional<std::string> message,
                                     std::vector<StageOutcome> stages) {
    PostProcessingRecord record;
    record.sessionID = "S-1";
    record.state = state;
    record.message = std::move(message);
    record.stages = std::move(stages);
    return record;
}

// --- The summary line ---

TEST(SessionLanguagesCommand, SummaryShowsTheSpeakerSummaryThenTheLanguagesMessage) {
    const std::string lead = "Transcribed in French (Canada) and English (Canada).";
    const std::string labelled = "Labelled 2 speakers in 9 turns.";
    const std::string standsIn = "The recorded transcript stands in for it.";
    const std::string languagesMessage =
        "Transcribed in French (Canada). English (Canada) was not transcribed: no speech model. " + standsIn;
    struct Case {
        std::string name;
        std::optional<std::string> message;
        std::optional<std::string> shown;  // the message the speaker summary is made from
    };
    const std::vector<Case> cases{
        {"the lead, the stand-in sentence and one more", lead + " " + standsIn + " " + labelled, labelled},
        {"the lead and one more", lead + "  \t" + labelled, labelled},
        {"a reason before the stand-in sentence goes with it",
         lead + " English (Canada) was not transcribed: no model. " + standsIn + "\t" + labelled, labelled},
        {"the lead alone", lead, std::nullopt},
        {"the lead and the stand-in sentence alone", lead + " " + standsIn + " ", std::nullopt},
        // Another language list's lead is not this run's.
        {"another lead", "Transcribed in French (Canada). " + labelled,
         "Transcribed in French (Canada). " + labelled},
        {"no lead", labelled + " " + standsIn, labelled + " " + standsIn},
        {"the lead not at the front", " " + lead + " " + labelled, " " + lead + " " + labelled},
        {"no message", std::nullopt, std::nullopt},
    };
    // Both summaries are given this same folder, so whatever they derive from the path is equal on
    // both sides of the comparison.
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        // The diarize outcome comes after the languages one, so the languages message has to be
        // found by its stage name and not by being last.
        const PostProcessingRecord record =
            languagesRecord(PostProcessingState::succeeded, c.message,
                            {languagesStage(PostProcessingStage::languages, languagesMessage),
                             languagesStage(PostProcessingStage::diarize, "Diarized.")});
        // Only the message is swapped in the copy. State and stages stay equal, so a mismatch can
        // come only from how the message was cut or the languages message added.
        PostProcessingRecord shown = record;
        shown.message = c.shown;
        EXPECT_EQ(SessionLanguagesCommand::summary(record, session.path(), frenchAndEnglish),
                  SessionDiarizeCommand::summary(shown, session.path()) + " " + languagesMessage)
            << c.name;
    }
}

// A missing or empty message must add nothing, not even the joining space, and the search must not
// go on to an older outcome that does have a message.
TEST(SessionLanguagesCommand, SummaryEndsWithTheNewestLanguagesOutcomeWhenItHasAMessage) {
    const std::string message = "Labelled 2 speakers in 9 turns.";
    struct Case {
        std::string name;
        std::vector<StageOutcome> stages;
        std::optional<std::string> tail;
    };
    // In the last case "Older." is available but must not be shown, because the newer outcome
    // decides even though it says nothing. In the case before it the newest outcome has failed,
    // and its message is still the one shown.
    const std::vector<Case> cases{
        {"no stages", {}, std::nullopt},
        {"no languages outcome", {languagesStage(PostProcessingStage::diarize, "Diarized.")}, std::nullopt},
        {"a languages outcome without a message", {languagesStage(PostProcessingStage::languages, std::nullopt)},
         std::nullopt},
        {"an empty message", {languagesStage(PostProcessingStage::languages, "")}, std::nullopt},
        {"the newest of two",
         {languagesStage(PostProcessingStage::languages, "Older."),
          languagesStage(PostProcessingStage::languages, "Newer.", StageResult::failed)},
         "Newer."},
        {"the newest counts even without a message",
         {languagesStage(PostProcessingStage::languages, "Older."),
          languagesStage(PostProcessingStage::languages, std::nullopt)},
         std::nullopt},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        // This message has no lead to cut, so the speaker part must equal the diarize summary of
        // the untouched record and only the ending varies between cases.
        const PostProcessingRecord record = languagesRecord(PostProcessingState::partial, message, c.stages);
        const std::string speakers = SessionDiarizeCommand::summary(record, session.path());
        EXPECT_EQ(SessionLanguagesCommand::summary(record, session.path(), frenchAndEnglish),
                  c.tail ? speakers + " " + *c.tail : speakers)
            << c.name;
    }
}

// --- The run around the pipeline ---

// A run of the command with a pipeline that answers `answer` (or throws
// `failure`) and keeps what it was handed.
struct LanguagesSeamRun {
    // Set this before calling run(). The default is a succeeded record without message or stages,
    // enough for tests that look only at what the pipeline was handed.
    PostProcessingRecord answer = languagesRecord(PostProcessingState::succeeded, std::nullopt, {});
    // When set, it is thrown in place of the answer, after the fields below have been filled.
    std::exception_ptr failure;

    // Stays 0 when the command refuses the request before it reaches the pipeline, which the
    // faulty-list test relies on.
    int calls = 0;
    // Empty until the pipeline has been called, so a comparison with expected options also fails
    // if the call never happened.
    std::optional<PostProcessingOptions> options;
    std::shared_ptr<SpeakerDiarizer> diarizer;
    std::shared_ptr<const FreeSpaceProvider> freeSpace;
    std::shared_ptr<const SpeakerProfileStore> profiles;
    // The one value read from the word-fix dependencies. A test gives it a chosen timeout and
    // looks for the same timeout here.
    std::optional<std::chrono::nanoseconds> wordFixTimeout;
    // True when asking the processor for a deep transcriber ends in an error.
    bool deepTranscriberRefuses = false;
    // Records only whether the processor has a sample extractor; the extractor is not called here.
    bool voiceSamples = false;
    bool stopRequested = false;
    fs::path session;
    std::vector<std::string> progress;

    // Both callbacks hold `this`, so the object has to stay in place while the command runs. The
    // optional collaborators default to null or to their none() forms, so a test names only those
    // it checks.
    SessionLanguagesCommand::Outcome run(const SessionLanguagesCommand::Request& request,
                                         std::shared_ptr<SpeakerDiarizer> givenDiarizer = nullptr,
                                         std::shared_ptr<const FreeSpaceProvider> givenFreeSpace = nullptr,
                                         std::shared_ptr<const SpeakerProfileStore> givenProfiles = nullptr,
                                         WordFixDependencies wordFixes = WordFixDependencies::none(),
                                         VoiceSampleSource samples = VoiceSampleSource::none(),
                                         std::stop_token stop = {}) {
        // The last argument takes the place of the pipeline. LanguagesMeeting::run leaves it out
        // and so gets the command's own.
        return SessionLanguagesCommand::run(
            request, std::move(samples), std::move(givenDiarizer), std::move(givenFreeSpace),
            std::move(givenProfiles), LanguageDetectionDependencies{}, std::move(wordFixes),
            [this](const PostProcessingProgress& report) { progress.push_back(report.message); }, std::move(stop),
            [this](const MeetingPostProcessor& processor, const fs::path& folder,
                   const MeetingPostProcessor::Progress& report, std::stop_token token) {
                // Everything is recorded before the failure is thrown, because the stop test reads
                // these fields after its run has ended in an exception.
                ++calls;
                options = processor.options;
                diarizer = processor.diarizer;
                freeSpace = processor.freeSpace;
                profiles = processor.profiles;
                wordFixTimeout = processor.wordFixes.timeout;
                // Whether the factory refuses shows only when it is called. errorOf turns the
                // thrown error into a value, so the callback carries on with the remaining fields.
                deepTranscriberRefuses = testsupport::errorOf([&] {
                                             processor.deepTranscription.makeTranscriber({});
                                         }).has_value();
                voiceSamples = processor.voiceSamples.extractor.has_value();
                stopRequested = token.stop_requested();
                session = folder;
                // This goes through the reporter the command handed over. "Working" reaches
                // `progress` only if that reporter leads back to the caller's own callback.
                report(PostProcessingProgress{PostProcessingStage::languages, std::nullopt, 0.0, "Working"});
                if (failure) std::rethrow_exception(failure);
                return answer;
            });
    }
};

// Follows each collaborator from the request to the processor, and the language list through its
// cleaning.
TEST(SessionLanguagesCommand, RunsThePipelineWithTheCleanedLanguages) {
    const testsupport::TemporaryFolder session;
    // The diarizer, the free-space provider and the profile store are checked by pointer equality:
    // the processor must hold these very objects, not replacements.
    const auto diarizer = std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{},
                                                         FakeDiarizer::fakeInfo(), std::nullopt);
    const auto freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max());
    const auto profiles = std::make_shared<SpeakerProfileStore>(session.path() / "Speakers");
    WordFixDependencies wordFixes = WordFixDependencies::none();
    // A chosen value that must turn up unchanged in the processor, which shows that the given
    // word-fix dependencies were passed on.
    wordFixes.timeout = std::chrono::seconds(7);
    // The extractor yields nothing useful, which is enough here because only its presence is
    // checked.
    const auto samples = VoiceSampleSource::make([](const fs::path&) { return nullptr; });

    struct Case {
        std::vector<std::string> given;
        bool force;
        std::vector<std::string> cleaned;
    };
    // Cleaning trims each entry, turns an underscore into a hyphen and drops blank entries,
    // keeping the order of the rest. So " fr_CA ", "", "en-US" and a tab become "fr-CA" and
    // "en-US".
    const std::vector<Case> cases{
        {{"fr-CA", " ", "en-CA"}, false, {"fr-CA", "en-CA"}},
        {{" fr_CA ", "", "en-US", "\t"}, true, {"fr-CA", "en-US"}},
        {{"de-DE"}, false, {"de-DE"}},
    };
    for (const auto& c : cases) {
        LanguagesSeamRun seam;
        seam.run({session.path(), c.given, c.force}, diarizer, freeSpace, profiles, wordFixes, samples);
        // The fields are spelled out so that the run is seen to ask for the languages and,
        // depending on the case, force, and for none of the other work: word fixes and deep
        // transcription stay off.
        const PostProcessingOptions expected{
            .speakers = std::nullopt,
            .force = c.force,
            .keepDerived = false,
            .othersInRoom = std::nullopt,
            .engineOverrides = {},
            .forceVoiceData = false,
            .stopReason = std::nullopt,
            .languages = c.cleaned,
            .keepTranscript = false,
            .reconcileLiveHints = false,
            .fixWords = false,
            .deepTranscribe = false,
            .deepAnyLanguage = false,
        };
        // front() needs a non-empty list, so a case added here must name at least one entry.
        EXPECT_EQ(seam.options, expected) << c.given.front();
        // options() is given the list already cleaned, so this line checks the mapping alone; the
        // cleaning is covered by the line above.
        EXPECT_EQ(SessionLanguagesCommand::options(c.cleaned, c.force), expected);
        EXPECT_EQ(seam.calls, 1);
        EXPECT_EQ(seam.session, session.path());
        EXPECT_EQ(seam.diarizer, diarizer);
        EXPECT_EQ(seam.freeSpace, freeSpace);
        EXPECT_EQ(seam.profiles, profiles);
        EXPECT_EQ(seam.wordFixTimeout, std::chrono::seconds(7));
        // No deep transcriber is given to this command, so the processor's factory has to refuse
        // when asked for one.
        EXPECT_TRUE(seam.deepTranscriberRefuses);
        EXPECT_TRUE(seam.voiceSamples);
        EXPECT_EQ(seam.progress, std::vector<std::string>{"Working"});
    }
}

TEST(SessionLanguagesCommand, TurnsTheRecordStateIntoTheExitCodeAndSummary) {
    struct Case {
        PostProcessingState state;
        std::int32_t exitCode;
    };
    // Only succeeded gives 0, and partial has its own code 3, so a caller can tell it from
    // failure. Skipped and running count as failure. A state can hold any raw text, and an unknown
    // one such as "paused" must give 1, never success.
    const std::vector<Case> cases{
        {PostProcessingState::succeeded, 0}, {PostProcessingState::partial, 3}, {PostProcessingState::failed, 1},
        {PostProcessingState::skipped, 1},   {PostProcessingState::running, 1}, {PostProcessingState{"paused"}, 1},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        LanguagesSeamRun seam;
        // The message opens with the lead for the requested languages, so the summary matches only
        // if run() passes the request's list on to it.
        seam.answer = languagesRecord(
            c.state, "Transcribed in French (Canada) and English (Canada). Labelled 2 speakers in 9 turns.",
            {languagesStage(PostProcessingStage::languages, "Transcribed in French (Canada) and English (Canada).")});
        const auto outcome = seam.run({session.path(), frenchAndEnglish, false});
        // The record, exit code and summary are compared as one value. The extra parentheses are
        // needed because the macro would otherwise split its arguments at the commas inside the
        // braces.
        EXPECT_EQ(outcome, (SessionLanguagesCommand::Outcome{
                               seam.answer, c.exitCode,
                               SessionLanguagesCommand::summary(seam.answer, session.path(), frenchAndEnglish)}))
            << c.state.rawValue;
    }
}

// An error from the pipeline must leave run() as it is, not be turned into an outcome with a
// failing exit code.
TEST(SessionLanguagesCommand, PassesThePipelinesErrorsAndStopThrough) {
    const testsupport::TemporaryFolder session;
    {
        const AurenError busy = AurenError::unavailable("Another Murmel process is processing this session.");
        LanguagesSeamRun seam;
        seam.failure = std::make_exception_ptr(busy);
        EXPECT_EQ(testsupport::errorOf([&] { seam.run({session.path(), {"en-US"}, false}); }), busy);
    }
    {
        std::stop_source stop;
        // Stop is requested before the run starts, so the token must already report it when the
        // pipeline is called.
        stop.request_stop();
        LanguagesSeamRun seam;
        seam.failure = std::make_exception_ptr(CancellationError());
        EXPECT_THROW(seam.run({session.path(), {"en-US"}, false}, nullptr, nullptr, nullptr,
                              WordFixDependencies::none(), VoiceSampleSource::none(), stop.get_token()),
                     CancellationError);
        // The callback throws whatever the token says, so the exception alone does not prove that
        // the token arrived. This does.
        EXPECT_TRUE(seam.stopRequested);
    }
}

// --- The real pipeline ---

// A meeting whose microphone heard "hello there", finished unless
// `recording`. No speaker models, no speech engine.
class LanguagesMeeting {
public:
    // The transcript is saved before the fixture is closed. Skipping the close is what leaves the
    // meeting in the recording state.
    explicit LanguagesMeeting(bool recording = false) {
        Transcript heard;
        heard.id = "R1";
        heard.createdAt = dateFromUnixSeconds(1'700'000'000);
        heard.locale = "en-US";
        TranscriptSegment segment{"m1", 1.2, 1.8, "hello there"};
        segment.track = "mic";
        heard.segments = {segment};
        fixture_.archive()->saveTranscript(heard, false);
        if (!recording) fixture_.close();
    }

    const fs::path& session() const { return fixture_.session(); }

    SessionLanguagesCommand::Outcome run(const std::vector<std::string>& languages) const {
        return run(session(), languages);
    }
    // Static, so that a test can also point the command at a folder that is no meeting. Free space
    // is fixed at the largest value, so a shortage on the test machine cannot be the reason for a
    // refusal.
    static SessionLanguagesCommand::Outcome run(const fs::path& session, const std::vector<std::string>& languages) {
        return SessionLanguagesCommand::run(
            {session, languages, false}, VoiceSampleSource::none(), nullptr,
            std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()), nullptr,
            LanguageDetectionDependencies{}, WordFixDependencies::none(), [](const PostProcessingProgress&) {});
    }

    // Every file of the session but the lock files, with its content.
    std::map<std::string, std::string> files() const {
        // Keyed by path relative to the session, so two snapshots can be compared directly and
        // show added, removed and changed files alike.
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(session())) {
            // The test on the file's own name leaves out lock files such as .processing.lock,
            // which are not part of the meeting's content.
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
            found[fs::relative(entry.path(), session()).string()] = testsupport::readFile(entry.path());
        }
        return found;
    }

private:
    testsupport::LiveSessionFixture fixture_;
};

TEST(SessionLanguagesCommand, RefusesAFaultyListBeforeTheSessionIsTouched) {
    struct Case {
        std::vector<std::string> languages;
        std::string problem;
    };
    // Blank entries do not count, so a list of blanks gets the same answer as an empty one. Two
    // regions of one language clash, as en-US and en-CA do, while an exact repeat has its own
    // message. Four different languages exceed the limit of three.
    const std::vector<Case> cases{
        {{}, "Name at least one language, like fr-CA."},
        {{" ", ""}, "Name at least one language, like fr-CA."},
        {{"en-US", "en-CA"}, "en-US and en-CA are the same language; list one of them."},
        {{"fr-CA", "fr-CA"}, "fr-CA is listed twice."},
        {{"fr-CA", "en-CA", "de-DE", "es-ES"}, "A meeting can have at most 3 languages."},
    };
    // A meeting still recording: a list checked after the session would be
    // refused for the recording instead.
    const LanguagesMeeting recording(true);
    const auto files = recording.files();
    for (const auto& c : cases) {
        EXPECT_EQ(testsupport::errorOf([&] { recording.run(c.languages); }), AurenError::invalidInput(c.problem))
            << c.problem;
        // The same list goes through the callback run with force set. Force must not get round the
        // check, and zero calls show that the refusal comes before the pipeline.
        LanguagesSeamRun seam;
        EXPECT_EQ(testsupport::errorOf([&] { seam.run({recording.session(), c.languages, true}); }),
                  AurenError::invalidInput(c.problem));
        EXPECT_EQ(seam.calls, 0) << c.problem;
    }
    // One comparison after the loop covers all the cases, because the first snapshot was taken
    // before any of them ran.
    EXPECT_EQ(recording.files(), files);
}

TEST(SessionLanguagesCommand, RefusesAMeetingItCannotProcessAndChangesNothing) {
    {
        // The list is valid here, so the refusal can come only from the state of the meeting.
        const LanguagesMeeting recording(true);
        const auto files = recording.files();
        EXPECT_EQ(testsupport::errorOf([&] { recording.run({"en-US"}); }),
                  AurenError::unavailable("This meeting is still recording. Stop it before labelling speakers."));
        EXPECT_EQ(recording.files(), files);
    }
    {
        const LanguagesMeeting busy;
        const auto files = busy.files();
        // The holder lives until the end of this block, so the lock is held through both the run
        // and the comparison. Its file starts with a dot, so files() does not count it as a
        // change.
        const testsupport::LockHolderProcess holder(busy.session() / ".processing.lock");
        EXPECT_EQ(testsupport::errorOf([&] { busy.run({"fr-CA", "en-US"}); }),
                  AurenError::unavailable("Another Murmel process is processing this session."));
        EXPECT_EQ(busy.files(), files);
    }
    {
        const testsupport::TemporaryFolder folder;
        const fs::path notASession = folder.path() / "Notes.auren";
        fs::create_directories(notASession);
        EXPECT_EQ(testsupport::errorOf([&] { LanguagesMeeting::run(notASession, {"en-US"}); }),
                  AurenError::invalidInput("Notes.auren is not a Murmel session folder."));
        // Stricter than comparing files(), which skips names starting with a dot: a lock file left
        // behind in the folder would fail this too.
        EXPECT_TRUE(fs::is_empty(notASession));
    }
}

}  // namespace SessionLanguagesCommandTests
}  // namespace auren
