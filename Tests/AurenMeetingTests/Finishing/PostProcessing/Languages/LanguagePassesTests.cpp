/*
 * Runs language passes over small finished sessions on disk and checks what they return, report,
 * log and save. PassSession builds the folder with its audio chunks and hands out requests;
 * LanguageSpeech stands in for the speech engine and scripts what each language's sessions say or
 * how they fail. A test scripts the speech, calls LanguageStage::transcribe for a list of
 * languages or LanguageStage::transcription for one, then compares the result with the progress
 * reports, the log and the languagePass events read back from the folder. The last test uses real
 * speech and looks the saved pass up again.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguagePasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageTranscriptionPlan.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LiveSpeechFakes.hpp"
#include "Finishing/PostProcessing/Languages/LanguageSessionFixtures.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace LanguagePassesTests {

namespace fs = std::filesystem;
using namespace auren::testsupport;
using namespace std::chrono_literals;

// One audio chunk to write. When samples are given they alone set the chunk's length and `seconds`
// is ignored, which is why the test with real speech passes 0 for it.
struct Tone {
    std::string track;
    double start;
    double seconds;
    std::vector<float> samples{};  // 16 kHz mono; none: a quiet tone of `seconds`
};

// The live transcript of a test session.
Transcript recordedTranscript() {
    Transcript made;
    // The save test looks for this id to prove that a new pass did not replace the current
    // transcript.
    made.id = "RECORDED";
    made.segments = {segment("r", 0, 1, "recorded")};
    return made;
}

// A finished session folder with quiet tone chunks and a current transcript
// (unless none is asked for); the processing lease on it; a journal whose
// progress reports are kept (and nothing written).
class PassSession {
public:
    // Builds the folder in the order a recording would: chunks, then the current transcript, then
    // finish, and only then the processing lease. Tones are registered in the order given, which
    // need not be by track or start, so tests can show that a pass does its own sorting.
    explicit PassSession(const std::vector<Tone>& tones,
                         std::optional<Transcript> current = recordedTranscript()) {
        const auto archive = SessionArchive::create(root_.path(), {.name = "Standup",
                                                                   .source = AudioSource::microphone,
                                                                   .locale = "en-US",
                                                                   .backend = SpeechBackend::speech,
                                                                   .env = testsupport::testEnv()});
        folder_ = archive->directory();
        int index = 0;
        // The index runs over all tracks, so chunk ids stay unique in the session: c0, c1, c2.
        for (const Tone& tone : tones) archive->registerChunk(writeTone(tone, "c" + std::to_string(index++)));
        // Without this transcript a pass can still be made but not saved, which one of the
        // failed-save cases relies on.
        if (current) archive->saveTranscript(*current, false);
        archive->finish(ArchiveStatus::complete, false);
        lease_ = SessionArchive::acquireProcessingLease(folder_, 1s, testsupport::testEnv());
    }

    const fs::path& folder() const { return folder_; }
    StageRecorder& recorder() { return recording_.recorder(); }

    // Reads the manifest from disk on each call, so it shows the finished session with its chunks.
    // The request shares the lease with this object and does not take a second one.
    LanguageStage::Request request() const {
        LanguageStage::Request made{.env = testsupport::testEnv()};
        made.session = folder_;
        made.manifest = SessionArchive::readManifest(folder_, testsupport::testEnv());
        made.lease = lease_;
        return made;
    }
    std::vector<PostProcessingProgress> reports() { return recording_.reports(); }
    // Reads the journal back from the folder, not from the recorder, so an event counts here only
    // if it was really written to the session.
    std::vector<ArchiveEvent> passEvents() const {
        std::vector<ArchiveEvent> passes;
        for (const auto& event : SessionArchive::readEvents(folder_, testsupport::testEnv()).events)
            if (event.kind == MeetingEventKind::languagePass) passes.push_back(event);
        return passes;
    }

private:
    // Writes the tone as a mono 16-bit CAF file under audio/<track>/ and returns the record that
    // describes it. The record's path is relative to the session folder.
    AudioChunkRecord writeTone(const Tone& tone, const std::string& id) const {
        const std::string relative = "audio/" + tone.track + "/" + id + ".caf";
        // sf_open creates the file but not its folders, and the first chunk of a track finds no
        // folder yet.
        fs::create_directories((folder_ / relative).parent_path());
        // For writing, libsndfile takes the rate, channels and format from this struct, so they
        // must be set before sf_open.
        SF_INFO info{};
        info.samplerate = 16000;
        info.channels = 1;
        info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open((folder_ / relative).c_str(), SFM_WRITE, &info);
        if (file == nullptr) throw std::runtime_error("cannot write " + relative);
        std::vector<float> samples = tone.samples;
        if (samples.empty()) {
            samples.resize(static_cast<std::size_t>(tone.seconds * 16000));
            // A ramp that repeats every 100 samples, from 0 to 0.099: never full silence for a
            // whole chunk, yet far from clipping.
            for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100) / 1000.0F;
        }
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        // Closing completes the file, so it has to happen before the record is registered and the
        // audio is read.
        sf_close(file);
        // The length comes from the samples written and not from the tone, so the record's end and
        // frame count agree with the file: 32000 samples from start 1 end at 3.
        const double seconds = static_cast<double>(samples.size()) / 16000;
        return AudioChunkRecord{id, tone.track, relative, tone.start, tone.start + seconds, 16000, 1,
                                static_cast<std::int64_t>(samples.size())};
    }

    // Members are destroyed in reverse order, so this object lets go of its lease before the
    // temporary folder goes.
    TemporaryFolder root_;
    fs::path folder_;
    std::shared_ptr<ProcessingLease> lease_;
    ReportingRecorder recording_;
};

// Speech sessions that say, per language, what the test scripts: the
// segments each session finishes with, a language whose sessions cannot be
// made, and something to do when a session of a language is made.
class LanguageSpeech {
public:
    // The maps are looked up by the exact identifier passed to makeSpeech: words scripted for
    // "fr-CA" are not found for "fr_CA".
    std::map<std::string, std::vector<TranscriptSegment>> said;
    std::map<std::string, std::string> refused;
    std::map<std::string, std::function<void()>> onMake;

    // The makeSpeech function keeps a pointer to this object, so the object must outlive the
    // dependencies and every pass that uses them. Each call notes the locale first, then runs the
    // onMake action, then refuses or returns a session; a language that fails therefore still
    // appears in made().
    LanguageDetectionDependencies dependencies() {
        LanguageDetectionDependencies made;
        made.makeSpeech = [this](const std::string& locale, SpeechBackend, const std::vector<std::string>& strings,
                                 TranscriptUpdateHandler onUpdate,
                                 std::stop_token) -> std::shared_ptr<LiveSpeechSession> {
            {
                // The lock covers only the notes and is released before the action runs, so an
                // action may take its time, throw or call made() without blocking on this mutex.
                std::lock_guard lock(mutex_);
                made_.push_back(locale);
                // Each call overwrites the strings, so strings() tells what the last session made
                // was given.
                strings_ = strings;
            }
            // An action that throws ends the call here, as if the session itself could not be
            // made; one that returns lets the call go on.
            if (const auto action = onMake.find(locale); action != onMake.end()) action->second();
            if (const auto refusal = refused.find(locale); refusal != refused.end())
                throw AurenError::unavailable(refusal->second);
            auto session = std::make_shared<FakeSpeechSession>(std::move(onUpdate));
            // A locale without scripted words keeps the fake's own finish result.
            if (const auto words = said.find(locale); words != said.end()) session->finishResult = words->second;
            return session;
        };
        // Reports the model as present for every language, so no test waits for an installation.
        made.modelStatus = [](const std::string&, SpeechBackend, std::stop_token) { return std::string("installed"); };
        return made;
    }
    std::vector<std::string> made() {
        std::lock_guard lock(mutex_);
        return made_;
    }
    std::vector<std::string> strings() {
        std::lock_guard lock(mutex_);
        return strings_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> made_;
    std::vector<std::string> strings_;
};

// Drops a message only when it equals the one just before it: A, A, B becomes A, B, while A, B, A
// keeps all three and so would reveal languages that were mixed up in time.
std::vector<std::string> messagesOf(const std::vector<PostProcessingProgress>& reports) {
    std::vector<std::string> messages;
    for (const auto& report : reports)
        if (messages.empty() || messages.back() != report.message) messages.push_back(report.message);
    return messages;
}

// The fractions reported for one message, in order.
std::vector<double> fractionsOf(const std::vector<PostProcessingProgress>& reports, const std::string& message) {
    // Stage and track are checked on every report, also on those with another message. A report
    // without a fraction becomes -1, which no expected list contains, so it cannot pass unnoticed.
    std::vector<double> fractions;
    for (const auto& report : reports) {
        EXPECT_EQ(report.stage, PostProcessingStage::languages);
        EXPECT_EQ(report.track, std::nullopt);
        if (report.message == message) fractions.push_back(report.fraction.value_or(-1));
    }
    return fractions;
}

TEST(LanguagePasses, AnEmptyListRunsNothingAndTouchesNoJournal) {
    PassSession session({{"mic", 0, 1}});
    LanguageSpeech speech;
    const auto passes = LanguageStage::transcribe(
        {}, {.request = session.request(), .dependencies = speech.dependencies()}, session.recorder(), true);
    EXPECT_EQ(passes, LanguageStage::Passes{});
    EXPECT_TRUE(session.reports().empty());
    EXPECT_TRUE(speech.made().empty());
}

TEST(LanguagePasses, AFailedLanguageLeavesTheOthersToGoOn) {
    // The system track starts at 1 s, so its words land on a different time than the same words on
    // the microphone track.
    PassSession session({{"mic", 0, 2}, {"system", 1, 1}});
    LanguageSpeech speech;
    speech.refused["fr-CA"] = "Speech transcription does not support fr-CA.";
    // Times are relative to the audio a session hears. Both tracks' sessions say this, which gives
    // two segments in the pass.
    speech.said["en-US"] = {segment("e1", 0.25, 0.75, "hello there")};
    const LogCapture capture;

    const auto passes = LanguageStage::transcribe(
        {"fr-CA", "en-US"},
        {.request = session.request(), .dependencies = speech.dependencies(), .vocabulary = {"Murmel"}},
        session.recorder(), true);

    // The message for the user joins the language's display name and the text of the thrown error;
    // the log line checked further down uses the plain identifier instead.
    EXPECT_EQ(passes.failures, (std::map<std::string, std::string>{
                                   {"fr-CA", "French (Canada) was not transcribed: Speech transcription does not "
                                             "support fr-CA."}}));
    ASSERT_EQ(passes.sources.size(), 1U);
    const Transcript& english = passes.sources.at("en-US");
    ASSERT_EQ(english.segments.size(), 2U);
    EXPECT_EQ(english.segments[0].track, "mic");
    EXPECT_EQ(english.segments[1].track, "system");
    // 0.25 s into a stretch that starts at 1 s on the meeting's clock.
    EXPECT_DOUBLE_EQ(english.segments[1].start, 1.25);
    // English is transcribed last, so these are the strings its session was given.
    EXPECT_EQ(speech.strings(), std::vector<std::string>{"Murmel"});

    const auto reports = session.reports();
    EXPECT_EQ(messagesOf(reports), (std::vector<std::string>{"Transcribing the meeting in French (Canada)\u2026",
                                                             "Transcribing the meeting in English (United States)\u2026"}));
    // The 0 is reported before any speech session is made, so even a refused language shows its
    // message once.
    EXPECT_EQ(fractionsOf(reports, "Transcribing the meeting in French (Canada)\u2026"), std::vector<double>{0.0});
    const auto english_fractions = fractionsOf(reports, "Transcribing the meeting in English (United States)\u2026");
    ASSERT_GE(english_fractions.size(), 2U);
    EXPECT_EQ(english_fractions.front(), 0.0);
    EXPECT_EQ(english_fractions.back(), 1.0);
    // Starts at 2 because the first two may both be 0: one reported when the language starts and
    // one for the first frame of audio. From there on each must be larger than the one before.
    for (std::size_t i = 2; i < english_fractions.size(); ++i)
        EXPECT_GT(english_fractions[i], english_fractions[i - 1]) << "fractions never go back";

    const auto saved = session.passEvents();
    ASSERT_EQ(saved.size(), 1U) << "only the pass that was made is saved";
    EXPECT_EQ(saved[0].details.at("language"), "en-US");
    const auto lines = capture.messages("postprocess");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("Session " + session.request().manifest.id + ": transcription in fr-CA failed: "))
        << lines[0];
}

TEST(LanguagePasses, APassWithoutWordsFailsOnlyWhenWordsAreExpected) {
    struct Case {
        const char* name;
        std::vector<Tone> tones;
        bool expectsWords;
        bool kept;
    };
    // The last argument of transcribe decides these cases: a pass without words is a failure when
    // words are expected, and a valid result, saved like others, when they are not.
    const std::vector<Case> cases{
        {"no chunks, words expected", {}, true, false},
        {"no chunks, no words expected: the empty pass is kept and saved", {}, false, true},
        {"audio heard as blank text, words expected", {{"mic", 0, 1}}, true, false},
        {"audio heard as blank text, no words expected", {{"mic", 0, 1}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassSession session(c.tones);
        LanguageSpeech speech;
        // Spaces and a line break are a segment but no words, so counting segments would not be
        // enough to tell an empty pass.
        speech.said["fr-CA"] = {segment("blank", 0, 1, "  \n")};
        const LogCapture capture;

        const auto passes =
            LanguageStage::transcribe({"fr-CA"}, {.request = session.request(), .dependencies = speech.dependencies()},
                                      session.recorder(), c.expectsWords);

        EXPECT_EQ(passes.sources.count("fr-CA"), c.kept ? 1U : 0U);
        EXPECT_EQ(session.passEvents().size(), c.kept ? 1U : 0U);
        if (c.kept) {
            EXPECT_TRUE(passes.failures.empty());
            continue;
        }
        EXPECT_EQ(passes.failures.at("fr-CA"), "French (Canada) was not transcribed: no words were recognized.");
        EXPECT_EQ(capture.messages("postprocess"),
                  std::vector<std::string>{"Session " + session.request().manifest.id +
                                           ": the transcription in fr-CA recognized no words"});
    }
}

TEST(LanguagePasses, APassHoldsEveryTracksSegmentsByStartThenTrack) {
    // The microphone chunks cover 0 to 1 and 5 to 6, so the gap splits that track into two
    // stretches. With the system track's single stretch that makes three sessions.
    PassSession session({{"system", 0, 1}, {"mic", 0, 1}, {"mic", 5, 1}});
    LanguageSpeech speech;
    // Given out of order on purpose: the pass has to sort what a session returns.
    speech.said["fr_CA"] = {segment("late", 0.5, 0.9, "deux"), segment("early", 0, 0.4, "un")};
    std::vector<double> fractions;

    const Transcript pass = LanguageStage::transcription(
        "fr_CA", {"mic", "system"}, {.request = session.request(), .dependencies = speech.dependencies()},
        [&](double fraction) { fractions.push_back(fraction); });

    std::vector<std::pair<double, std::string>> order;
    for (const auto& segment : pass.segments) order.emplace_back(segment.start, segment.track.value_or(""));
    // Each stretch adds its own start, so 0 and 0.5 become 5 and 5.5 in the second microphone
    // stretch. At equal starts the track name decides, mic before system.
    EXPECT_EQ(order, (std::vector<std::pair<double, std::string>>{
                         {0, "mic"}, {0, "system"}, {0.5, "mic"}, {0.5, "system"}, {5, "mic"}, {5.5, "mic"}}));
    EXPECT_EQ(pass.locale, "fr_CA") << "the identifier as passed in";
    EXPECT_EQ(pass.backend, SpeechBackend::speech);
    EXPECT_EQ(pass.source, session.folder().string());
    EXPECT_EQ(pass.schemaVersion, 1);
    ASSERT_TRUE(UUID::parse(pass.id));
    EXPECT_EQ(UUID::parse(pass.id)->uuidString(), pass.id) << "upper-case";
    // These stay unset on a plain pass. The lookup of saved passes turns down a transcript with
    // `languages` set, so a pass that set it could not be found again.
    EXPECT_FALSE(pass.languages || pass.fixedFrom || pass.liveCorrectedFrom || pass.engine);
    EXPECT_EQ(speech.made(), std::vector<std::string>(3, "fr_CA")) << "a session for each stretch of each track";
    ASSERT_FALSE(fractions.empty());
    EXPECT_LE(fractions.size(), 101U);
    // All three sessions share one rising fraction over the 3 s of audio; it does not start again
    // with each track.
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GT(fractions[i], fractions[i - 1]);
    EXPECT_EQ(fractions.back(), 1.0);
}

// The speech of a busy computer: each session's finish takes longer than
// the limits of the model checks would allow a speech step, and the pass
// waits for it and keeps every track's words.
TEST(LanguagePasses, ASlowSpeechFinishesEveryTrackWhateverTheLimitsOfTheModelChecks) {
    PassSession session({{"mic", 0, 1}, {"system", 0, 1}});
    FakeSpeechFactory speech;
    // Shared, so the count survives however often the configure function is copied.
    auto made = std::make_shared<int>(0);
    speech.configure = [made](FakeSpeechSession& fake) {
        // The first session made says MIC and the second SYSTEM. Both segments start at 0.2 and
        // are then ordered by track, so the ids checked below also show that the microphone track
        // was transcribed first.
        fake.finishResult = {segment(*made == 0 ? "MIC" : "SYSTEM", 0.2, 0.6)};
        ++*made;
    };
    LanguageDetectionDependencies dependencies;
    dependencies.makeSpeech = speech.function();
    dependencies.modelStatus = [](const std::string&, SpeechBackend, std::stop_token) { return std::string("installed"); };
    // No time at all for a speech step, were these limits applied to it.
    dependencies.timeouts = StopTimeouts{5s, 0ms, 0};
    std::vector<double> fractions;
    std::optional<Transcript> pass;
    const auto error = withSlowFinishes(speech, [&] {
        pass = LanguageStage::transcription("de-DE", {"mic", "system"},
                                            {.request = session.request(), .dependencies = dependencies},
                                            [&](double fraction) { fractions.push_back(fraction); });
    });
    // The message is built only when the check fails, so rethrow_exception is not reached with an
    // empty error.
    ASSERT_FALSE(error) << thrownMessage([&] { std::rethrow_exception(error); });
    ASSERT_TRUE(pass);
    EXPECT_EQ(idsOf(pass->segments), (std::vector<std::string>{"MIC", "SYSTEM"}));
    EXPECT_EQ(speech.sessions().size(), 2U);
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST(LanguagePasses, AReplayErrorEndsThePassWithoutTheEarlierTracks) {
    PassSession session({{"mic", 0, 1}, {"system", 0, 1}});
    LanguageSpeech speech;
    speech.said["en-US"] = {segment("s", 0, 0.5, "hello")};
    int made = 0;
    speech.onMake["en-US"] = [&] {
        // The second session belongs to the second track, so by now the first has been handled.
        // The whole call must throw instead of returning a pass that silently lacks a track.
        if (++made == 2) throw AurenError::io("The system track cannot be read.");
    };
    // A null progress callback is allowed for a caller that wants no fractions.
    EXPECT_THROW(LanguageStage::transcription("en-US", {"mic", "system"},
                                              {.request = session.request(), .dependencies = speech.dependencies()},
                                              nullptr),
                 AurenError);
}

TEST(LanguagePasses, CancellationDuringTheSecondLanguageThrowsAndTheFirstStaysSaved) {
    PassSession session({{"mic", 0, 1}});
    LanguageSpeech speech;
    speech.said["en-US"] = {segment("s", 0, 0.5, "hello")};
    speech.said["fr-CA"] = {segment("s", 0, 0.5, "bonjour")};
    std::stop_source stop;
    // The stop comes while the French session is being made, and the fake still returns that
    // session. The pass itself has to notice the stop and throw, instead of listing French as a
    // failed language.
    speech.onMake["fr-CA"] = [&] { stop.request_stop(); };

    EXPECT_THROW(LanguageStage::transcribe({"en-US", "fr-CA", "de-DE"},
                                           {.request = session.request(), .dependencies = speech.dependencies()},
                                           session.recorder(), true, stop.get_token()),
                 CancellationError);

    const auto saved = session.passEvents();
    // Each language is saved as soon as its pass is done, before the next one starts; otherwise
    // the throw would lose the English pass as well.
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(saved[0].details.at("language"), "en-US");
    // German is missing: nothing is started after the stop.
    EXPECT_EQ(speech.made(), (std::vector<std::string>{"en-US", "fr-CA"}));
}

TEST(LanguagePasses, ASavedPassIsARevisionBesideTheUnchangedCurrentTranscript) {
    // The microphone chunks 0 to 2 and 1 to 3 cover 3 s together, and the system track adds 1.5 s,
    // which makes the 4.5 expected below. Adding up the chunk lengths would give 5.5.
    PassSession session({{"system", 0, 1.5}, {"mic", 0, 2}, {"mic", 1, 2}});
    LanguageSpeech speech;
    speech.said["fr-CA"] = {segment("s", 0, 0.5, "bonjour")};

    const auto passes = LanguageStage::transcribe(
        {"fr-CA"}, {.request = session.request(), .dependencies = speech.dependencies()}, session.recorder(), true);

    const Transcript& pass = passes.sources.at("fr-CA");
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.folder(), testsupport::testEnv()), "RECORDED");
    const Transcript saved = SessionFiles::transcript(pass.id, session.folder(), testsupport::testEnv());
    EXPECT_EQ(saved.segments, pass.segments);
    EXPECT_EQ(saved.locale, "fr-CA");
    const auto events = session.passEvents();
    ASSERT_EQ(events.size(), 1U);
    // The tracks are listed as mic,system although the system chunk was registered first.
    EXPECT_EQ(events[0].details, (std::map<std::string, std::string>{
                                     {"transcriptID", pass.id}, {"language", "fr-CA"}, {"tracks", "mic,system"},
                                     {"seconds", "4.5"}}))
        << "overlapping chunks of a track count once";
}

TEST(LanguagePasses, PassDetailsWriteTheSecondsAsTheShortestText) {
    SessionManifest manifest;
    manifest.chunks = {chunk("a", "mic", 0, 1000), chunk("b", "system", 200, 1000)};
    Transcript pass;
    pass.id = "P";
    pass.locale = "fr_CA";
    // 1000 s of microphone and 800 s of system audio (200 to 1000) make 1800. A whole number keeps
    // one decimal, and an empty track list gives 0.0.
    EXPECT_EQ(LanguageStage::passDetails(pass, {"mic", "system"}, manifest),
              (std::map<std::string, std::string>{
                  {"transcriptID", "P"}, {"language", "fr_CA"}, {"tracks", "mic,system"}, {"seconds", "1800.0"}}));
    EXPECT_EQ(LanguageStage::passDetails(pass, {}, manifest).at("seconds"), "0.0");
}

TEST(LanguagePasses, AFailedSaveIsLoggedAndThePassStillCounts) {
    struct Case {
        const char* name;
        std::optional<Transcript> current;
        bool breakFolder;
    };
    const std::vector<Case> cases{
        {"the transcripts folder is a file", recordedTranscript(), true},
        {"no current transcript to keep the pass beside", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassSession session({{"mic", 0, 1}}, c.current);
        if (c.breakFolder) {
            // Done after the session is built, because saving the current transcript needs the
            // folder. With a plain file in its place no revision can be written below it.
            fs::remove_all(session.folder() / "transcripts");
            writeFile(session.folder() / "transcripts", "not a folder");
        }
        LanguageSpeech speech;
        speech.said["en-US"] = {segment("s", 0, 0.5, "hello")};
        const LogCapture capture;

        const auto passes =
            LanguageStage::transcribe({"en-US"}, {.request = session.request(), .dependencies = speech.dependencies()},
                                      session.recorder(), false);

        EXPECT_EQ(passes.sources.count("en-US"), 1U);
        EXPECT_TRUE(passes.failures.empty());
        // No event may name a transcript that was not saved, or a later run would look for it in
        // vain.
        EXPECT_TRUE(session.passEvents().empty());
        const auto lines = capture.messages("postprocess");
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_TRUE(lines[0].starts_with("Session " + session.request().manifest.id +
                                         ": the transcription in en-US was not saved for later runs: "))
            << lines[0];
    }
}

// flite's slt voice saved as the microphone track's chunks, replayed by this
// computer's speech engine in English: a pass with the sentence's words, saved
// and found again by a later run.
TEST(LanguagePasses, SpeechOfTheSavedAudioMakesAPassALaterRunFindsAgain) {
    TemporaryFolder speech;
    writeSpeech(speech / "speech.wav", testSentence);
    const Sound sound = readSound(speech / "speech.wav");
    // writeTone stores samples as 16 kHz without converting them, so speech at another rate would
    // be replayed at the wrong speed.
    ASSERT_EQ(sound.sampleRate, 16000);
    // Saved as the recorder saves it: in chunks, one after the other.
    const std::size_t half = sound.samples.size() / 2;
    // With an odd number of samples the second half takes the extra one, so nothing is lost at the
    // cut.
    const std::vector<float> first(sound.samples.begin(), sound.samples.begin() + static_cast<std::ptrdiff_t>(half));
    const std::vector<float> second(sound.samples.begin() + static_cast<std::ptrdiff_t>(half), sound.samples.end());
    // The second chunk starts exactly where the first ends, so the two form one unbroken stretch.
    // The start at 30 s shows whether segment times follow the meeting or the file.
    PassSession session({{"mic", 30, 0, first}, {"mic", 30 + static_cast<double>(half) / 16000, 0, second}});
    const auto live = LanguageDetectionDependencies::live();
    const auto request = session.request();

    const auto plan =
        LanguageStage::planTranscriptions({"en-US"}, request.session, request.manifest, live, request.env);
    // Stops the test, with the plan's reason, when this computer cannot transcribe English.
    ASSERT_EQ(plan.languages, std::vector<std::string>{"en-US"}) << (plan.reasons.empty() ? "" : plan.reasons.begin()->second);
    const auto passes = LanguageStage::transcribe(plan.languages, {.request = request, .dependencies = live},
                                                  session.recorder(), true);

    ASSERT_TRUE(passes.failures.empty()) << passes.failures.begin()->second;
    const Transcript& pass = passes.sources.at("en-US");
    // Recognition is not exact, so a share of the sentence's words is enough.
    EXPECT_GE(wordOverlap(testSentence, pass.text()), 0.6) << pass.text();
    ASSERT_FALSE(pass.segments.empty());
    EXPECT_GE(pass.segments.front().start, 30.0) << "on the meeting's clock";
    EXPECT_EQ(pass.segments.front().track, "mic");

    // The events are read again after the pass, since its own event is what leads the lookup to
    // the transcript.
    const auto found = LanguageStage::savedPass("en-US", SessionArchive::readEvents(session.folder(),
                                                                                    testsupport::testEnv()).events,
                                                session.folder(), request.manifest, true, testsupport::testEnv());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, pass.id);
    EXPECT_EQ(found->text(), pass.text());
}

}  // namespace LanguagePassesTests
}  // namespace auren
