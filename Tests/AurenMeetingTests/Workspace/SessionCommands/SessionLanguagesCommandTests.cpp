#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionLanguagesCommand.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSessionTestSupport.hpp"
#include "LiveSpeechFakes.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Workspace/SessionCommands/PipelineProbe.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionLanguagesCommandTests {

namespace fs = std::filesystem;

const std::vector<std::string> frenchAndEnglish{"fr-CA", "en-CA"};

StageOutcome languagesStage(const PostProcessingStage& name, std::optional<std::string> message,
                            StageResult result = StageResult::succeeded) {
    return StageOutcome{name, result, std::move(message), 2.5};
}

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

// `speakers`, a speaker summary that ends with the session's exports folder,
// with `sentence` put before that folder.
std::string beforeExports(const std::string& speakers, const std::string& sentence, const fs::path& session) {
    const std::string exports = "Exports: " + SessionPaths::exports(session).string();
    EXPECT_TRUE(speakers.ends_with(exports)) << speakers;
    return speakers.substr(0, speakers.size() - exports.size()) + sentence + " " + exports;
}

TEST(SessionLanguagesCommand, TheLanguagesSentenceIsSaidOnceAndNotRunOnAfterTheExportsFolder) {
    const testsupport::TemporaryFolder session;
    const std::string exports = "Exports: " + SessionPaths::exports(session.path()).string();
    const std::string missed = "English (Canada) was not transcribed: its speech model is not installed.";
    struct Case {
        std::string name;
        PostProcessingState state;
        std::optional<std::string> message;
        std::string summary;
    };
    const std::vector<Case> cases{
        {"a partial run whose message already holds the sentence", PostProcessingState::partial,
         missed + " No speaker labels: speaker models are not installed.",
         missed + " No speaker labels: speaker models are not installed. " + exports},
        {"a finished run with other notes", PostProcessingState::succeeded, "Moved 1 edited transcript file aside.",
         "Moved 1 edited transcript file aside. " + missed + " " + exports},
        {"a failed run says its message and the sentence once", PostProcessingState::failed, missed, missed},
    };
    for (const auto& c : cases) {
        const PostProcessingRecord record =
            languagesRecord(c.state, c.message, {languagesStage(PostProcessingStage::languages, missed)});
        EXPECT_EQ(SessionLanguagesCommand::summary(record, session.path(), frenchAndEnglish, testsupport::testEnv()),
                  c.summary) << c.name;
    }
}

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
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        const PostProcessingRecord record =
            languagesRecord(PostProcessingState::succeeded, c.message,
                            {languagesStage(PostProcessingStage::languages, languagesMessage),
                             languagesStage(PostProcessingStage::diarize, "Diarized.")});
        PostProcessingRecord shown = record;
        shown.message = c.shown;
        EXPECT_EQ(SessionLanguagesCommand::summary(record, session.path(), frenchAndEnglish, testsupport::testEnv()),
                  beforeExports(SessionDiarizeCommand::summary(shown, session.path(), testsupport::testEnv()),
                                languagesMessage, session.path()))
            << c.name;
    }
}

TEST(SessionLanguagesCommand, SummaryEndsWithTheNewestLanguagesOutcomeWhenItHasAMessage) {
    const std::string message = "Labelled 2 speakers in 9 turns.";
    struct Case {
        std::string name;
        std::vector<StageOutcome> stages;
        std::optional<std::string> tail;
    };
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
        const PostProcessingRecord record = languagesRecord(PostProcessingState::partial, message, c.stages);
        const std::string speakers = SessionDiarizeCommand::summary(record, session.path(), testsupport::testEnv());
        EXPECT_EQ(SessionLanguagesCommand::summary(record, session.path(), frenchAndEnglish, testsupport::testEnv()),
                  c.tail ? beforeExports(speakers, *c.tail, session.path()) : speakers)
            << c.name;
    }
}

// --- The run around the pipeline ---

// A run of the command with a pipeline that answers `answer` (or throws
// `failure`) and keeps what it was handed.
struct LanguagesSeamRun : testsupport::PipelineProbe {
    LanguagesSeamRun() { answer = languagesRecord(PostProcessingState::succeeded, std::nullopt, {}); }

    SessionLanguagesCommand::Outcome run(const SessionLanguagesCommand::Request& request,
                                         std::shared_ptr<SpeakerDiarizer> givenDiarizer = nullptr,
                                         std::shared_ptr<const FreeSpaceProvider> givenFreeSpace = nullptr,
                                         std::shared_ptr<const SpeakerProfileStore> givenProfiles = nullptr,
                                         WordFixDependencies wordFixes = WordFixDependencies::none(),
                                         VoiceSampleSource samples = VoiceSampleSource::none(),
                                         std::stop_token stop = {}) {
        return SessionLanguagesCommand::run(request,
                                            {.voiceSamples = std::move(samples),
                                             .diarizer = std::move(givenDiarizer),
                                             .freeSpace = std::move(givenFreeSpace),
                                             .profiles = std::move(givenProfiles),
                                             .wordFixes = std::move(wordFixes),
                                             .workers = WorkerPool::current(),
                                             .env = testsupport::testEnv()},
                                            progressSink(),
                                            std::move(stop),
                                            runner(PostProcessingStage::languages));
    }
};

TEST(SessionLanguagesCommand, RunsThePipelineWithTheCleanedLanguages) {
    const testsupport::TemporaryFolder session;
    const auto diarizer = std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{},
                                                         FakeDiarizer::fakeInfo(), std::nullopt);
    const auto freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max());
    const auto profiles = std::make_shared<SpeakerProfileStore>(session.path() / "Speakers", testsupport::testEnv());
    WordFixDependencies wordFixes = WordFixDependencies::none();
    wordFixes.timeout = std::chrono::seconds(7);
    const auto samples = VoiceSampleSource::make([](const fs::path&) { return nullptr; });

    struct Case {
        std::vector<std::string> given;
        bool force;
        std::vector<std::string> cleaned;
    };
    const std::vector<Case> cases{
        {{"fr-CA", " ", "en-CA"}, false, {"fr-CA", "en-CA"}},
        {{" fr_CA ", "", "en-US", "\t"}, true, {"fr-CA", "en-US"}},
        {{"de-DE"}, false, {"de-DE"}},
    };
    for (const auto& c : cases) {
        LanguagesSeamRun seam;
        seam.run({session.path(), c.given, c.force}, diarizer, freeSpace, profiles, wordFixes, samples);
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
        EXPECT_EQ(seam.options, expected) << c.given.front();
        EXPECT_EQ(SessionLanguagesCommand::options(c.cleaned, c.force), expected);
        EXPECT_EQ(seam.calls, 1);
        EXPECT_EQ(seam.session, session.path());
        EXPECT_EQ(seam.diarizer, diarizer);
        EXPECT_EQ(seam.freeSpace, freeSpace);
        EXPECT_EQ(seam.profiles, profiles);
        EXPECT_EQ(seam.wordFixTimeout, std::chrono::seconds(7));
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
    const std::vector<Case> cases{
        {PostProcessingState::succeeded, 0}, {PostProcessingState::partial, 3}, {PostProcessingState::failed, 1},
        {PostProcessingState::skipped, 1},   {PostProcessingState::running, 1}, {PostProcessingState{"paused"}, 1},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        LanguagesSeamRun seam;
        seam.answer = languagesRecord(
            c.state, "Transcribed in French (Canada) and English (Canada). Labelled 2 speakers in 9 turns.",
            {languagesStage(PostProcessingStage::languages, "Transcribed in French (Canada) and English (Canada).")});
        const auto outcome = seam.run({session.path(), frenchAndEnglish, false});
        EXPECT_EQ(outcome, (SessionLanguagesCommand::Outcome{
                               seam.answer, c.exitCode,
                               SessionLanguagesCommand::summary(seam.answer, session.path(), frenchAndEnglish,
                                                                testsupport::testEnv())}))
            << c.state.rawValue;
    }
}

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
        stop.request_stop();
        LanguagesSeamRun seam;
        seam.failure = std::make_exception_ptr(CancellationError());
        EXPECT_THROW(seam.run({session.path(), {"en-US"}, false}, nullptr, nullptr, nullptr,
                              WordFixDependencies::none(), VoiceSampleSource::none(), stop.get_token()),
                     CancellationError);
        EXPECT_TRUE(seam.stopRequested);
    }
}

// --- The real pipeline ---

// A meeting whose microphone heard "hello there", finished unless
// `recording`. No speaker models, no speech engine.
class LanguagesMeeting {
public:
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
    static SessionLanguagesCommand::Outcome run(const fs::path& session, const std::vector<std::string>& languages) {
        return SessionLanguagesCommand::run(
            {session, languages, false},
            {.freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
             .workers = WorkerPool::current(),
             .env = testsupport::testEnv()},
            [](const PostProcessingProgress&) {});
    }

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
};

TEST(SessionLanguagesCommand, RefusesAFaultyListBeforeTheSessionIsTouched) {
    struct Case {
        std::vector<std::string> languages;
        std::string problem;
    };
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
        LanguagesSeamRun seam;
        EXPECT_EQ(testsupport::errorOf([&] { seam.run({recording.session(), c.languages, true}); }),
                  AurenError::invalidInput(c.problem));
        EXPECT_EQ(seam.calls, 0) << c.problem;
    }
    EXPECT_EQ(recording.files(), files);
}

TEST(SessionLanguagesCommand, RefusesAMeetingItCannotProcessAndChangesNothing) {
    {
        const LanguagesMeeting recording(true);
        const auto files = recording.files();
        EXPECT_EQ(testsupport::errorOf([&] { recording.run({"en-US"}); }),
                  AurenError::unavailable("This meeting is still recording. Stop it before labelling speakers."));
        EXPECT_EQ(recording.files(), files);
    }
    {
        const LanguagesMeeting busy;
        const auto files = busy.files();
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
        EXPECT_TRUE(fs::is_empty(notASession));
    }
}

// --- A meeting made multilingual ---

// A call of 12 s: the microphone says an English sentence (flite's slt) in
// its first half, the system track another voice (kal16) in its second half.
// Its recorded transcript is English; the speech engine is scripted per
// language, its sessions made one per track in track order: English hears
// the microphone well and nothing of the system's French, French the system
// well and the microphone as noise. The diarizer finds one speaker on the
// system track.
class MultilingualCall {
public:
    MultilingualCall() {
        constexpr double seconds = 12;
        const auto length = static_cast<std::size_t>(seconds * testsupport::spokenRate);
        std::vector<float> microphone = testsupport::fliteSpeech(audio_ / "mic.wav", "thank you all for joining");
        microphone.resize(length, 0.0F);
        std::vector<float> system(length / 2, 0.0F);
        const auto spoken = testsupport::fliteSpeech(audio_ / "system.wav", "good morning to all of you", "kal16");
        system.insert(system.end(), spoken.begin(), spoken.end());
        system.resize(length, 0.0F);
        {
            AudioChunkWriter writer(fixture_.archive(), 30, true);
            writer.append(CapturedAudio{"mic", PCMFrame(microphone, testsupport::spokenRate, 1, 0)});
            writer.append(CapturedAudio{"system", PCMFrame(system, testsupport::spokenRate, 1, 0)});
            writer.finish();
        }
        Transcript recorded;
        recorded.id = "R1";
        recorded.createdAt = dateFromUnixSeconds(1'700'000'000);
        recorded.locale = "en-US";
        recorded.segments = {onTrack("mic", testsupport::segment("r1", 0.2, 2.8, "thank you all for joining")),
                             onTrack("system", testsupport::segment("r2", 6.2, 8.8, "bone sure a two"))};
        fixture_.archive()->saveTranscript(recorded, false);
        fixture_.close();

        heard_["en-US"] = {
            {testsupport::segment("e1", 0.2, 2.8,
                                  "thank you all for joining the weekly planning meeting this morning")},
            {}};
        heard_["fr-CA"] = {
            {testsupport::segment("f1", 0.2, 2.8, "tank you all four joy ning")},
            {testsupport::segment("f2", 6.2, 8.8,
                                  "bonjour à tous et merci beaucoup pour votre présence aujourd'hui")}};
    }

    const fs::path& session() const { return fixture_.session(); }

    SessionLanguagesCommand::Outcome run(const std::vector<std::string>& languages) {
        const auto diarizer = std::make_shared<FakeDiarizer>(
            std::map<std::string, DiarizerOutput>{{"system", FakeDiarizer::alternating({"A"}, 3.0, 12.0, 8)}},
            FakeDiarizer::fakeInfo(), std::nullopt);
        return SessionLanguagesCommand::run(
            {session(), languages, false},
            {.diarizer = diarizer,
             .freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
             .languages = speech(),
             .workers = WorkerPool::current(),
             .env = testsupport::testEnv()},
            [](const PostProcessingProgress&) {});
    }

    // The speech sessions made so far, by language.
    std::map<std::string, int> made() {
        const std::lock_guard lock(mutex_);
        return made_;
    }

private:
    static TranscriptSegment onTrack(const std::string& track, TranscriptSegment segment) {
        segment.track = track;
        return segment;
    }

    LanguageDetectionDependencies speech() {
        LanguageDetectionDependencies made;
        made.makeSpeech = [this](const std::string& locale, SpeechBackend, const std::vector<std::string>&,
                                 TranscriptUpdateHandler onUpdate,
                                 std::stop_token) -> std::shared_ptr<LiveSpeechSession> {
            auto session = std::make_shared<testsupport::FakeSpeechSession>(std::move(onUpdate));
            const std::lock_guard lock(mutex_);
            const int index = made_[locale]++;
            const auto heard = heard_.find(locale);
            if (heard != heard_.end() && index < static_cast<int>(heard->second.size())) {
                session->finishResult = heard->second[static_cast<std::size_t>(index)];
            }
            return session;
        };
        made.modelStatus = [](const std::string&, SpeechBackend, std::stop_token) { return std::string("installed"); };
        made.makeScorer = [] { return NaturalLanguageScorer().scorer(); };
        return made;
    }

    testsupport::TemporaryFolder audio_;
    testsupport::LiveSessionFixture fixture_;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::vector<TranscriptSegment>>> heard_;  // per language, per track
    std::map<std::string, int> made_;
};

TEST(SessionLanguagesCommand, AMeetingIsMergedFromItsLanguagesAndASecondRunChangesNothing) {
    MultilingualCall call;
    const std::vector<std::string> languages{"en-US", "fr-CA"};

    const auto first = call.run(languages);
    EXPECT_EQ(first.exitCode, 0) << first.summary;
    EXPECT_EQ(call.made(), (std::map<std::string, int>{{"en-US", 2}, {"fr-CA", 2}}));
    const auto merged = SessionFiles::currentTranscript(call.session(), testsupport::testEnv());
    ASSERT_TRUE(merged);
    EXPECT_NE(merged->id, "R1");
    EXPECT_EQ(merged->languages, languages);
    EXPECT_NE(merged->text().find("thank you all for joining the weekly"), std::string::npos) << merged->text();
    EXPECT_NE(merged->text().find("bonjour"), std::string::npos) << merged->text();
    EXPECT_EQ(first.record.transcriptID, merged->id);
    // The languages note leaves the speaker summary; the stage's own message
    // ends it, before the exports folder.
    const std::string exports = " Exports: " + SessionPaths::exports(call.session()).string();
    EXPECT_TRUE(first.summary.starts_with("Labelled 2 speakers in 2 turns")) << first.summary;
    EXPECT_TRUE(first.summary.ends_with(" in 50 % of the passages and French (Canada) in 50 %, with 0 switches." +
                                        exports))
        << first.summary;
    const auto snapshot = SpeakerSessionSnapshot::load(call.session(), {}, true, testsupport::testEnv());
    ASSERT_TRUE(snapshot.run);
    EXPECT_EQ(snapshot.run->transcriptID, merged->id);
    const std::string markdown = testsupport::readFile(SessionPaths::exportFile("md", call.session()));
    EXPECT_NE(markdown.find("bonjour"), std::string::npos) << markdown;
    const std::string head = testsupport::readFile(SessionPaths::head(call.session()));

    const auto second = call.run(languages);
    EXPECT_EQ(second.exitCode, 0) << second.summary;
    EXPECT_TRUE(second.summary.ends_with(" The transcript was already made from English (United States) and French "
                                         "(Canada)." + exports))
        << second.summary;
    EXPECT_EQ(call.made(), (std::map<std::string, int>{{"en-US", 2}, {"fr-CA", 2}})) << "the saved passes are reused";
    EXPECT_EQ(SessionFiles::currentTranscript(call.session(), testsupport::testEnv())->id, merged->id);
    EXPECT_EQ(testsupport::readFile(SessionPaths::head(call.session())), head);
}

}  // namespace SessionLanguagesCommandTests
}  // namespace auren
