/*
 * Checks the session languages command, which transcribes a saved meeting in several languages and
 * merges the results into one transcript. The first tests build records by hand and look only at
 * how the summary line is put together from the run's message, the languages stage's message and
 * the exports folder. The next gives faulty language lists to a meeting that is still recording
 * and expects its files unchanged. The last runs the pipeline twice on a synthesized two-track
 * call with scripted speech sessions and a fake diarizer, where the second run must reuse the
 * first one's work.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionLanguagesCommand.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionPass.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSessionTestSupport.hpp"
#include "LiveSpeechFakes.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Workspace/SessionCommands/SessionPassFixtures.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionLanguagesCommandTests {

namespace fs = std::filesystem;

// The order counts: the lead sentence in the summary tests names French before English, as this
// list does.
const std::vector<std::string> frenchAndEnglish{"fr-CA", "en-CA"};

using testsupport::passRecord;
using testsupport::passStage;

// The summary of a run of `session languages` with French and English.
std::string languagesSummary(const PostProcessingRecord& record, const fs::path& session) {
    return SessionPass::summary(record, SessionLanguagesCommand::pass({session, frenchAndEnglish, false}),
                                testsupport::testEnv());
}

// --- The summary line ---

TEST(SessionLanguagesCommand, TheLanguagesSentenceIsSaidOnceAndNotRunOnAfterTheExportsFolder) {
    // The session is only an empty folder, since the summary is made from the record and the path
    // of the exports folder.
    const testsupport::TemporaryFolder session;
    const std::string exports = "Exports: " + SessionPaths::exports(session.path()).string();
    const std::string missed = "English (Canada) was not transcribed: its speech model is not installed.";
    struct Case {
        std::string name;
        PostProcessingState state;
        std::optional<std::string> message;
        std::string summary;
    };
    // The first message already holds the missed sentence, so it is not added again. The second
    // lacks it, so it goes in after the message and before the exports folder. The failed run
    // shows its message alone, with no exports folder.
    const std::vector<Case> cases{
        {"a partial run whose message already holds the sentence", PostProcessingState::partial,
         missed + " No speaker labels: speaker models are not installed.",
         missed + " No speaker labels: speaker models are not installed. " + exports},
        {"a finished run with other notes", PostProcessingState::succeeded, "Moved 1 edited transcript file aside.",
         "Moved 1 edited transcript file aside. " + missed + " " + exports},
        {"a failed run says its message and the sentence once", PostProcessingState::failed, missed, missed},
    };
    for (const auto& c : cases) {
        // The sentence also sits in the languages stage here, so each summary has two possible
        // sources for it and must still say it once.
        const PostProcessingRecord record =
            passRecord(c.state, c.message, {passStage(PostProcessingStage::languages, missed)});
        EXPECT_EQ(languagesSummary(record, session.path()),
                  c.summary) << c.name;
    }
}

// The run's message opens with a note about languages that the stage's own message tells better.
// The note is cut from the front, the rest goes through the ordinary speaker summary, and the
// stage's message is put in before the exports folder.
TEST(SessionLanguagesCommand, SummaryShowsTheSpeakerSummaryThenTheLanguagesMessage) {
    // Must match the sentence for exactly the languages of this run, in their order, or nothing is
    // cut.
    const std::string lead = "Transcribed in French (Canada) and English (Canada).";
    const std::string labelled = "Labelled 2 speakers in 9 turns.";
    const std::string standsIn = "The recorded transcript stands in for it.";
    // Differs from the lead on purpose, so the expected text shows which of the two was used.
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
            passRecord(PostProcessingState::succeeded, c.message,
                            {passStage(PostProcessingStage::languages, languagesMessage),
                             passStage(PostProcessingStage::diarize, "Diarized.")});
        // The expected summary is made from the same record with only its message replaced, so the
        // stages and state cannot account for a difference.
        PostProcessingRecord shown = record;
        shown.message = c.shown;
        EXPECT_EQ(languagesSummary(record, session.path()),
                  testsupport::beforeExports(SessionDiarizeCommand::summary(shown, session.path(), testsupport::testEnv()),
                                languagesMessage, session.path()))
            << c.name;
    }
}

// --- The real pipeline ---

TEST(SessionLanguagesCommand, RefusesAFaultyListBeforeTheSessionIsTouched) {
    // The lists that must be refused, each with the exact message expected.
    struct Case {
        std::vector<std::string> languages;
        std::string problem;
    };
    // Blank entries do not count, so {" ", ""} is refused like an empty list. Two regions of one
    // language clash even though their codes differ, and an exact repeat has its own message. Four
    // distinct languages are one over the limit of three.
    const std::vector<Case> cases{
        {{}, "Name at least one language, like fr-CA."},
        {{" ", ""}, "Name at least one language, like fr-CA."},
        {{"en-US", "en-CA"}, "en-US and en-CA are the same language; list one of them."},
        {{"fr-CA", "fr-CA"}, "fr-CA is listed twice."},
        {{"fr-CA", "en-CA", "de-DE", "es-ES"}, "A meeting can have at most 3 languages."},
    };
    // A meeting still recording: a list checked after the session would be
    // refused for the recording instead.
    const testsupport::SavedPassMeeting recording(true);
    // Taken before the first attempt and compared after the last, so a change made by any of the
    // refused runs would show.
    const auto files = recording.files();
    for (const auto& c : cases) {
        EXPECT_EQ(testsupport::errorOf([&] {
                      SessionLanguagesCommand::run({recording.session(), c.languages, false},
                                                   testsupport::passServices(), [](const PostProcessingProgress&) {});
                  }),
                  AurenError::invalidInput(c.problem))
            << c.problem;
        // The same list goes through the probe as well, and its call count must stay at 0: the
        // refusal has to come first on this path too.
        testsupport::PassProbe probe;
        EXPECT_EQ(testsupport::errorOf(
                      [&] { probe.run<SessionLanguagesCommand>({recording.session(), c.languages, true}); }),
                  AurenError::invalidInput(c.problem));
        EXPECT_EQ(probe.calls, 0) << c.problem;
    }
    EXPECT_EQ(recording.files(), files);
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
    // Builds the saved meeting in the order it needs: audio chunks first, then the recorded
    // transcript, then closing the archive. The scripted speech is filled in last and is not
    // changed afterwards.
    MultilingualCall() {
        constexpr double seconds = 12;
        const auto length = static_cast<std::size_t>(seconds * testsupport::spokenRate);
        std::vector<float> microphone = testsupport::fliteSpeech(audio_ / "mic.wav", "thank you all for joining");
        // Pads the sentence with silence to the full 12 s, and would cut it if it were longer, so
        // both tracks have the same length.
        microphone.resize(length, 0.0F);
        // Six seconds of silence come first, which puts the system voice after 6 s, where the
        // segments r2 and f2 start at 6.2 s.
        std::vector<float> system(length / 2, 0.0F);
        const auto spoken = testsupport::fliteSpeech(audio_ / "system.wav", "good morning to all of you", "kal16");
        system.insert(system.end(), spoken.begin(), spoken.end());
        system.resize(length, 0.0F);
        {
            // The inner block ends the writer's life once it has finished, before the transcript
            // is saved and the archive closed.
            AudioChunkWriter writer(fixture_.archive(), 30, true);
            writer.append(CapturedAudio{"mic", PCMFrame(microphone, testsupport::spokenRate, 1, 0)});
            writer.append(CapturedAudio{"system", PCMFrame(system, testsupport::spokenRate, 1, 0)});
            writer.finish();
        }
        Transcript recorded;
        // The test compares against this ID to see that the merged transcript is a new one.
        recorded.id = "R1";
        recorded.createdAt = dateFromUnixSeconds(1'700'000'000);
        recorded.locale = "en-US";
        recorded.segments = {onTrack("mic", testsupport::segment("r1", 0.2, 2.8, "thank you all for joining")),
                             onTrack("system", testsupport::segment("r2", 6.2, 8.8, "bone sure a two"))};
        fixture_.archive()->saveTranscript(recorded, false);
        fixture_.close();

        // The position in the outer list is the track: first the microphone, then the system. The
        // empty second entry means the English session hears nothing there.
        heard_["en-US"] = {
            {testsupport::segment("e1", 0.2, 2.8,
                                  "thank you all for joining the weekly planning meeting this morning")},
            {}};
        // The first entry is what French makes of English speech. The merge has to prefer the
        // English passage over it, and the second entry over English's silence.
        heard_["fr-CA"] = {
            {testsupport::segment("f1", 0.2, 2.8, "tank you all four joy ning")},
            {testsupport::segment("f2", 6.2, 8.8,
                                  "bonjour à tous et merci beaucoup pour votre présence aujourd'hui")}};
    }

    const fs::path& session() const { return fixture_.session(); }

    // Can be called repeatedly on the same session. Each call builds a new diarizer, while the
    // counts in made_ carry on.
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
        // Gives back a copy made under the lock, so the caller can compare it without holding the
        // mutex.
        const std::lock_guard lock(mutex_);
        return made_;
    }

private:
    static TranscriptSegment onTrack(const std::string& track, TranscriptSegment segment) {
        segment.track = track;
        return segment;
    }

    // The factory captures this, so the MultilingualCall must outlive the command's use of these
    // dependencies.
    LanguageDetectionDependencies speech() {
        LanguageDetectionDependencies made;
        made.makeSpeech = [this](const std::string& locale, SpeechBackend, const std::vector<std::string>&,
                                 TranscriptUpdateHandler onUpdate,
                                 std::stop_token) -> std::shared_ptr<LiveSpeechSession> {
            auto session = std::make_shared<testsupport::FakeSpeechSession>(std::move(onUpdate));
            // Held while the index is taken and the count raised, so two sessions opened at once
            // for a language cannot get the same track's script.
            const std::lock_guard lock(mutex_);
            // The old count is the track index, 0 and then 1. Languages without a script are
            // counted too.
            const int index = made_[locale]++;
            const auto heard = heard_.find(locale);
            // A session beyond the scripted ones keeps its default result; it still shows up in
            // made().
            if (heard != heard_.end() && index < static_cast<int>(heard->second.size())) {
                session->finishResult = heard->second[static_cast<std::size_t>(index)];
            }
            return session;
        };
        // Reports each model as installed, so no language is left out of the run for want of one.
        made.modelStatus = [](const std::string&, SpeechBackend, std::stop_token) { return std::string("installed"); };
        // The scorer is the real one, not a fake, which is why the good passages are whole
        // sentences of their language and the bad ones are noise.
        made.makeScorer = [] { return NaturalLanguageScorer().scorer(); };
        return made;
    }

    testsupport::TemporaryFolder audio_;
    testsupport::LiveSessionFixture fixture_;
    // Guards made_, which the speech factory changes during a run.
    std::mutex mutex_;
    std::map<std::string, std::vector<std::vector<TranscriptSegment>>> heard_;  // per language, per track
    std::map<std::string, int> made_;
};

// Follows one meeting through two identical runs. The first must make the merged transcript, the
// speaker run and the exports from it; the second must find all that in place and leave it alone.
TEST(SessionLanguagesCommand, AMeetingIsMergedFromItsLanguagesAndASecondRunChangesNothing) {
    MultilingualCall call;
    const std::vector<std::string> languages{"en-US", "fr-CA"};

    const auto first = call.run(languages);
    EXPECT_EQ(first.exitCode, 0) << first.summary;
    // One session per track and language: two tracks in two languages make four.
    EXPECT_EQ(call.made(), (std::map<std::string, int>{{"en-US", 2}, {"fr-CA", 2}}));
    const auto merged = SessionFiles::currentTranscript(call.session(), testsupport::testEnv());
    ASSERT_TRUE(merged);
    EXPECT_NE(merged->id, "R1");
    EXPECT_EQ(merged->languages, languages);
    EXPECT_NE(merged->text().find("thank you all for joining the weekly"), std::string::npos) << merged->text();
    EXPECT_NE(merged->text().find("bonjour"), std::string::npos) << merged->text();
    // The record, the current transcript and, below, the speaker run must all name the same
    // transcript, or labels would belong to another text.
    EXPECT_EQ(first.record.transcriptID, merged->id);
    // The languages note leaves the speaker summary; the stage's own message
    // ends it, before the exports folder.
    const std::string exports = " Exports: " + SessionPaths::exports(call.session()).string();
    EXPECT_TRUE(first.summary.starts_with("Labelled 2 speakers in 2 turns")) << first.summary;
    // One of the two passages is French and the other is not, hence 50 % each.
    EXPECT_TRUE(first.summary.ends_with(" in 50 % of the passages and French (Canada) in 50 %, with 0 switches." +
                                        exports))
        << first.summary;
    const auto snapshot = SpeakerSessionSnapshot::load(call.session(), {}, true, testsupport::testEnv());
    ASSERT_TRUE(snapshot.run);
    EXPECT_EQ(snapshot.run->transcriptID, merged->id);
    const std::string markdown = testsupport::readFile(SessionPaths::exportFile("md", call.session()));
    EXPECT_NE(markdown.find("bonjour"), std::string::npos) << markdown;
    // Read between the runs, so that the comparison at the end shows whether the second run wrote
    // a different head.
    const std::string head = testsupport::readFile(SessionPaths::head(call.session()));

    const auto second = call.run(languages);
    EXPECT_EQ(second.exitCode, 0) << second.summary;
    EXPECT_TRUE(second.summary.ends_with(" The transcript was already made from English (United States) and French "
                                         "(Canada)." + exports))
        << second.summary;
    // The counts add up over both runs, so a second round of transcription would give 4 for each
    // language instead of 2.
    EXPECT_EQ(call.made(), (std::map<std::string, int>{{"en-US", 2}, {"fr-CA", 2}})) << "the saved passes are reused";
    EXPECT_EQ(SessionFiles::currentTranscript(call.session(), testsupport::testEnv())->id, merged->id);
    EXPECT_EQ(testsupport::readFile(SessionPaths::head(call.session())), head);
}

}  // namespace SessionLanguagesCommandTests
}  // namespace auren
