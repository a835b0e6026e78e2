/*
 * Checks the rerun of a kept dictation: a pipeline is built from the settings of today, the kept
 * audio is recognized again and written anew, and the report can then be folded back into the
 * record. The pipeline tests use a holder whose load blocks, and most recognition tests use a
 * scripted session that notes what it is sent; one test goes through the machine's own recognizer.
 * Recordings are written by keptAudio under the same id that the records carry. A run takes a
 * pipeline built beforehand and leaves it unchanged.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenDictation/Rerun/DictationRerun.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DictationRerunTests {

using namespace std::chrono_literals;
using testsupport::TemporaryFolder;
using Step = DictationRerunReport::Step;

// Settles the language in which the notes name a language, as in German (Germany).
const Environment americanEnglish{{"LANG", "en_US.UTF-8"}};
// One fixed id is shared by the recordings and by the records that refer to them.
const UUID recordID = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// A model holder in the install state the test gives. Its load waits until
// the holder is dropped and then fails, so that a prewarm started by the
// pipeline cannot change the model's state while the pipeline is built.
struct ScriptedModel {
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    // Held by the struct and not by the loader, so the end of the struct decides when a blocked
    // load goes on.
    std::promise<void> release;
    std::shared_ptr<OnDeviceModel> holder;

    explicit ScriptedModel(DeepModelStatus status) {
        // A promise hands out its future only once, so it is taken here and shared. A
        // shared_future can be copied along with the lambda, which a plain future cannot.
        holder = std::make_shared<OnDeviceModel>(OnDeviceModel::Source{
            [status] { return status; },
            [loads = loads, released = release.get_future().share()](std::uint32_t) -> std::shared_ptr<LlamaModel> {
                // Counted before the wait, so a test can see that a load has begun while it is
                // still held.
                ++*loads;
                released.wait();
                throw std::runtime_error("llama.cpp could not load model.gguf");
            },
        });
    }
    // Frees a load that is still waiting, which then throws. The loader has its own copies of the
    // counter and the future, so it does not reach into this struct.
    ~ScriptedModel() { release.set_value(); }
    // Declaring these also rules out moves. A moved-from promise has no state, and set_value on it
    // in the destructor would throw and end the process.
    ScriptedModel(const ScriptedModel&) = delete;
    ScriptedModel& operator=(const ScriptedModel&) = delete;
};

// Sets the language, the model and the environment and leaves the rest at the defaults of
// PipelineRequest, under which the tests below see no fix, spoken code on and fillers removed.
DictationRerun::PipelineRequest request(const ScriptedModel& model, std::string language = "en-US") {
    DictationRerun::PipelineRequest made;
    made.language = std::move(language);
    made.model = model.holder;
    made.environment = americanEnglish;
    return made;
}

TEST(DictationRerunPipeline, AFixThatCannotServeIsANoteAndNoFixer) {
    ScriptedModel model(DeepModelStatus::notInstalled);
    auto asked = request(model);
    // The fix has to be asked for: without this line the same model state gives no note, as the
    // next test shows.
    asked.aiFix = true;
    const auto built = DictationRerun::pipeline(asked, testsupport::testEnv());
    EXPECT_FALSE(built.pipeline.fixer);
    EXPECT_EQ(built.aiNote, "unavailable: install it with murmel setup --tidy-model");
    // Spoken code does not depend on the model: the formatter is still built, only without one.
    ASSERT_TRUE(built.pipeline.coder);
    EXPECT_FALSE(built.pipeline.coder->hasModel());
    EXPECT_EQ(model.loads->load(), 0);
}

TEST(DictationRerunPipeline, WithTheFixOffThereIsNoNoteWhateverTheModelsState) {
    // The states that would give a note with the fix on are among these, so a missing note comes
    // from the setting and not from the model. An installed model is not prewarmed either.
    for (const auto status : {DeepModelStatus::installed, DeepModelStatus::notInstalled, DeepModelStatus::downloading}) {
        SCOPED_TRACE(static_cast<int>(status));
        ScriptedModel model(status);
        const auto built = DictationRerun::pipeline(request(model), testsupport::testEnv());
        EXPECT_FALSE(built.pipeline.fixer);
        EXPECT_EQ(built.aiNote, std::nullopt);
        EXPECT_EQ(model.loads->load(), 0);
    }
}

TEST(DictationRerunPipeline, TheFixAndSpokenCodeTakeTheModelOnlyForALanguageItServes) {
    struct Case {
        std::string language;
        bool fixer;
        std::optional<std::string> aiNote;
    };
    // Both rows run with the model installed, so only the language decides. German loses the fixer
    // and the formatter's model together, and the note says why.
    const std::vector<Case> cases{
        {"en-US", true, std::nullopt},
        {"de-DE", false, "unavailable: not yet tried with German (Germany) dictation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ScriptedModel model(DeepModelStatus::installed);
        auto asked = request(model, c.language);
        asked.aiFix = true;
        asked.backticks = false;
        // The values from here to the names are distinct, so that a list handed to the wrong field
        // of the pipeline would show in the checks below.
        asked.corrections = CorrectionList(std::vector<Correction>{{"cube control", "kubectl"}});
        asked.wordList = {"Murmel"};
        asked.heardAs = {{"mermaid", "Murmel"}};
        asked.names = {"Ada"};
        const auto built = DictationRerun::pipeline(asked, testsupport::testEnv());
        EXPECT_EQ(built.aiNote, c.aiNote);
        // An assertion and not an expectation, because the fixer is dereferenced below when the
        // row says there is one.
        ASSERT_EQ(built.pipeline.fixer.has_value(), c.fixer);
        ASSERT_TRUE(built.pipeline.coder);
        EXPECT_EQ(built.pipeline.coder->hasModel(), c.fixer);
        EXPECT_FALSE(built.pipeline.coder->backticks);
        EXPECT_EQ(built.pipeline.coder->timeout, 1500ms);
        EXPECT_EQ(built.pipeline.coder->language, c.language);
        EXPECT_EQ(built.pipeline.language, c.language);
        EXPECT_TRUE(built.pipeline.removeFillers);
        EXPECT_EQ(built.pipeline.wordList, std::vector<std::string>{"Murmel"});
        EXPECT_EQ(built.pipeline.names, std::vector<std::string>{"Ada"});
        EXPECT_EQ(built.pipeline.corrections.entries().size(), 1u);
        // The load runs on another thread, so its count is polled. ScriptedModel counts before it
        // blocks, which lets the poll see 1 while the load is still held.
        if (c.fixer) {
            const auto& fixer = *built.pipeline.fixer;
            EXPECT_EQ(fixer.timeout, 1500ms);
            EXPECT_EQ(fixer.language, c.language);
            EXPECT_EQ(fixer.heardAs, (std::vector<Correction>{{"mermaid", "Murmel"}}));
            EXPECT_EQ(fixer.wordList, std::vector<std::string>{"Murmel"});
            // Prewarmed: the load has started on the worker pool.
            EXPECT_TRUE(testsupport::waitUntil([&] { return model.loads->load() == 1; }));
        } else {
            EXPECT_EQ(model.loads->load(), 0);
        }
    }
}

TEST(DictationRerunPipeline, WithSpokenCodeOffThereIsNoFormatter) {
    ScriptedModel model(DeepModelStatus::notInstalled);
    auto asked = request(model);
    asked.spokenCode = false;
    // Turned off along with spoken code to show that the setting reaches the pipeline, since the
    // default is on.
    asked.removeFillers = false;
    const auto built = DictationRerun::pipeline(asked, testsupport::testEnv());
    EXPECT_FALSE(built.pipeline.coder);
    EXPECT_FALSE(built.pipeline.removeFillers);
}

// A recognizer session that hands back the segments it is given and tells
// what it was asked.
struct ScriptedSession final : SpeechSession {
    std::vector<TranscriptSegment> segments;
    // Called with the number of pieces so far, starting at 1. A test uses it to request a stop or
    // to throw in the middle of the audio.
    std::function<void(int appended)> onAppend;
    std::atomic<int> appended{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};

    // The count goes up before the callback, so the piece during which a test stops or throws is
    // counted too. An exception from the callback leaves through append as a recognizer's own
    // error would.
    void append(const PCMFrame&, std::stop_token) override {
        const int count = ++appended;
        if (onAppend) onAppend(count);
    }
    // Hands the segments back in the order the test gave them, so any sorting seen in a result was
    // done by the caller.
    std::vector<TranscriptSegment> finish(std::stop_token) override {
        finished = true;
        return segments;
    }
    void cancel() noexcept override { cancelled = true; }
};

// A speech engine whose sessions are one scripted session.
struct ScriptedSpeech {
    // What one call of makeSession was given, kept so that a test can check the choice of locale
    // and backend afterwards.
    struct Opened {
        std::string locale;
        SpeechBackend backend = SpeechBackend::speech;
        std::vector<std::string> contextualStrings;
        bool accurate = true;
    };

    // The same session is handed out for each request, so its counts and flags add up over several
    // runs with one ScriptedSpeech.
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    // The first list belongs to the speech recognizer and the second to the dictation recognizer.
    // en-US is in both and fr-FR only in the second.
    RecognizerLocales locales{{"en-US"}, {"en-US", "fr-FR"}};
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Opened>> opened = std::make_shared<std::vector<Opened>>();

    DictationRerun::Recognition recognition(std::optional<SpeechBackend> backend = std::nullopt) const {
        DictationRerun::Recognition made;
        made.backend = backend;
        // The recognition is set up without a voice activity model.
        made.machine.voiceActivityModel.clear();
        // The lambdas capture the shared pointers by value, so what they record is still seen here
        // even though the tests pass the Recognition on as a temporary.
        made.machine.speech = [session = session, locales = locales, mutex = mutex, opened = opened] {
            SpeechService service;
            service.recognizerLocales = [locales](std::stop_token) { return locales; };
            service.makeSession = [session, mutex, opened](const std::string& locale, SpeechBackend backend,
                                                           const std::vector<std::string>& contextualStrings,
                                                           bool accurate, TranscriptUpdateHandler,
                                                           std::stop_token) -> std::shared_ptr<SpeechSession> {
                // The same mutex guards the reading in sessions(), so a session opened on another
                // thread does not race with the test.
                std::lock_guard lock(*mutex);
                opened->push_back({locale, backend, contextualStrings, accurate});
                return session;
            };
            return service;
        };
        return made;
    }
    // Returns a copy made under the lock, so the caller can go through it without holding the
    // mutex.
    std::vector<Opened> sessions() const {
        std::lock_guard lock(*mutex);
        return *opened;
    }
};

// Each segment lasts half a second: a start of 2.0 gives an end of 2.5.
TranscriptSegment segment(double start, std::string text) {
    TranscriptSegment made;
    made.start = start;
    made.end = start + 0.5;
    made.text = std::move(text);
    return made;
}

// A kept recording of `samples` at 16 kHz, as the history writes one.
std::filesystem::path keptAudio(const std::filesystem::path& folder, const std::vector<float>& samples) {
    // The samples go in as a single mono frame at 16000 Hz, so 16000 of them make one second of
    // audio.
    DictationAudioWriter writer(DictationHistoryStore(folder, testsupport::testEnv()), recordID, testsupport::testEnv());
    writer.append(PCMFrame(samples, 16000, 1, 0));
    const auto finished = writer.finish();
    // Finishing may give no recording. Throwing ends the test here and keeps the empty result from
    // being dereferenced on the next line.
    if (!finished) throw std::runtime_error("no recording was kept");
    return finished->partial;
}

// 16000 equal samples at 16000 Hz are one second. The level is low but not zero, and the words
// come from the scripted session, so the sound itself does not matter.
std::filesystem::path quietSecond(const std::filesystem::path& folder) {
    return keptAudio(folder, std::vector<float>(16000, 0.01F));
}

TEST(DictationRerunRecognize, SegmentsComeBackInTheOrderOfTheirStarts) {
    TemporaryFolder folder;
    const auto audio = quietSecond(folder.path());
    ScriptedSpeech speech;
    // Given out of order, with two segments that both start at 0.0. These keep the order they were
    // given in, first before second, and the segment with the empty text keeps its place and is
    // not dropped.
    speech.session->segments = {segment(2.0, "third"), segment(0.0, "first"), segment(1.0, ""),
                                segment(0.0, "second")};
    const auto texts = DictationRerun::recognize(audio, "fr-FR", {"Murmel"}, speech.recognition());
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "", "third"}));
    // Every 0.1 s piece of the second reached the session, then it finished.
    EXPECT_GE(speech.session->appended.load(), 10);
    // A session that ran to its end is finished and not cancelled; the tests below look for the
    // reverse after a stop.
    EXPECT_TRUE(speech.session->finished.load());
    EXPECT_FALSE(speech.session->cancelled.load());
    const auto sessions = speech.sessions();
    // Asserted, because the checks that follow read sessions[0].
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].locale, "fr-FR");
    // fr-FR is known to the dictation recognizer only.
    EXPECT_EQ(sessions[0].backend, SpeechBackend::dictation);
    EXPECT_EQ(sessions[0].contextualStrings, std::vector<std::string>{"Murmel"});
    EXPECT_FALSE(sessions[0].accurate);
}

TEST(DictationRerunRecognize, TheBackendIsTheGivenOneElseTheOneThatKnowsTheLocaleElseSpeech) {
    struct Case {
        std::string locale;
        std::optional<SpeechBackend> given;
        SpeechBackend opened;
    };
    // fr-CA goes to the dictation recognizer although its list has only fr-FR, so another region
    // of the language is enough. ja-JP is in neither list and falls back to speech, unless a
    // backend is given, which wins even then.
    const std::vector<Case> cases{
        {"en-US", std::nullopt, SpeechBackend::speech},
        {"fr-CA", std::nullopt, SpeechBackend::dictation},
        {"ja-JP", std::nullopt, SpeechBackend::speech},
        {"ja-JP", SpeechBackend::dictation, SpeechBackend::dictation},
    };
    TemporaryFolder folder;
    const auto audio = quietSecond(folder.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // New for each row, so that exactly one opened session belongs to the row.
        ScriptedSpeech speech;
        DictationRerun::recognize(audio, c.locale, {}, speech.recognition(c.given));
        ASSERT_EQ(speech.sessions().size(), 1u);
        EXPECT_EQ(speech.sessions()[0].backend, c.opened);
    }
}

TEST(DictationRerunRecognize, AStopWhileAppendingCancelsTheSession) {
    TemporaryFolder folder;
    const auto audio = quietSecond(folder.path());
    ScriptedSpeech speech;
    std::stop_source stop;
    // The stop comes from inside the third append. The count staying at exactly 3 shows that it is
    // noticed before another piece is sent.
    speech.session->onAppend = [&stop](int appended) {
        if (appended == 3) stop.request_stop();
    };
    EXPECT_THROW(DictationRerun::recognize(audio, "en-US", {}, speech.recognition(), stop.get_token()),
                 CancellationError);
    EXPECT_EQ(speech.session->appended.load(), 3);
    EXPECT_TRUE(speech.session->cancelled.load());
    // finish is not called after a stop, so no partial result is asked for.
    EXPECT_FALSE(speech.session->finished.load());
}

TEST(DictationRerunRecognize, ASessionThatFailsIsCancelledAndItsErrorLeaves) {
    TemporaryFolder folder;
    const auto audio = quietSecond(folder.path());
    ScriptedSpeech speech;
    // The error comes from the second piece, when the session is already in use, so there is
    // something to cancel.
    speech.session->onAppend = [](int appended) {
        if (appended == 2) throw std::runtime_error("the recognizer stopped");
    };
    // Caught by hand and not with EXPECT_THROW, because the message is checked too: the session's
    // own error has to come out, not one that wraps it.
    try {
        DictationRerun::recognize(audio, "en-US", {}, speech.recognition());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the recognizer stopped");
    }
    EXPECT_TRUE(speech.session->cancelled.load());
}

TEST(DictationRerunRecognize, NoSessionIsMadeForUnreadableAudioOrACancelledTask) {
    TemporaryFolder folder;
    // The file exists but its content cannot be decoded, while missing.m4a below is never written.
    // Both end in an AurenError.
    testsupport::writeFile(folder.path() / "broken.m4a", "not audio");
    ScriptedSpeech speech;
    EXPECT_THROW(DictationRerun::recognize(folder.path() / "broken.m4a", "en-US", {}, speech.recognition()),
                 AurenError);
    EXPECT_THROW(DictationRerun::recognize(folder.path() / "missing.m4a", "en-US", {}, speech.recognition()),
                 AurenError);
    std::stop_source stop;
    // Requested before the call, so the audio is readable and only the stop can prevent a session.
    stop.request_stop();
    EXPECT_THROW(DictationRerun::recognize(quietSecond(folder.path()), "en-US", {}, speech.recognition(),
                                           stop.get_token()),
                 CancellationError);
    // Covers all three calls at once, since they share this ScriptedSpeech.
    EXPECT_TRUE(speech.sessions().empty());
}

// Only the app, the terminal flag and the language vary. The language is French by default, unlike
// the en-US of the pipelines here, so a report that mixed up then and now would show.
DictationRecord storedRecord(std::optional<std::string> app, std::optional<bool> terminal,
                             std::string language = "fr-FR") {
    return DictationRecord({.id = recordID,
                            .date = dateFromUnixSeconds(1709647629),
                            .app = std::move(app),
                            .language = std::move(language),
                            .text = "Open ./run-app now.",
                            .heard = "open dot slash run dash app now",
                            .seconds = 2.0,
                            .audio = DictationRecord::Audio(DictationRecord::Audio::fileName(recordID), 1.0),
                            .terminal = terminal});
}

TEST(DictationRerunRun, CodeDictatedIntoATerminalIsWrittenWithoutBackticks) {
    struct Case {
        std::optional<std::string> app;
        std::optional<bool> terminal;
        std::string written;
    };
    // Either sign is enough for a terminal: the name of the app, as with gnome-terminal-server, or
    // the flag stored in the record, as with Notes. With neither, also when there is no app at
    // all, the command is put in backticks.
    const std::vector<Case> cases{
        {"gnome-terminal-server", std::nullopt, "open ./run-app now"},
        {"Notes", true, "open ./run-app now"},
        {"gedit", std::nullopt, "open `./run-app` now"},
        {std::nullopt, std::nullopt, "open `./run-app` now"},
    };
    TemporaryFolder folder;
    const auto audio = quietSecond(folder.path());
    ScriptedModel model(DeepModelStatus::notInstalled);
    auto asked = request(model);
    asked.wordList = {"Murmel"};
    // Built once, with backticks on, and used for all the rows. The rows for terminals come first,
    // so a change they made to it would also spoil the later ones.
    const auto today = DictationRerun::pipeline(asked, testsupport::testEnv());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app.value_or("no app"));
        ScriptedSpeech speech;
        speech.session->segments = {segment(0, "open dot slash run dash app now")};
        const auto report =
            DictationRerun::run(storedRecord(c.app, c.terminal), audio, today, speech.recognition());
        // find returning 0 means that the written text starts with these words; whatever follows
        // them is left open.
        EXPECT_EQ(report.written.now.find(c.written), 0u) << report.written.now;
        // Recognized in today's language; the report shows the record's as then.
        ASSERT_EQ(speech.sessions().size(), 1u);
        EXPECT_EQ(speech.sessions()[0].locale, "en-US");
        // The recognizer is given the vocabulary of the whole pipeline as its hints, not just the
        // word list.
        EXPECT_EQ(speech.sessions()[0].contextualStrings, today.pipeline.vocabulary());
        EXPECT_EQ(report.languageThen, "fr-FR");
        EXPECT_EQ(report.languageNow, "en-US");
        EXPECT_EQ(report.steps.size(), 5u);
    }
    // The caller's pipeline is unchanged.
    ASSERT_TRUE(today.pipeline.coder);
    // Still on after the terminal rows, which wrote their text without backticks.
    EXPECT_TRUE(today.pipeline.coder->backticks);
}

TEST(DictationRerunRun, TheFixNoteReachesTheReportAndACancelledTaskGivesNone) {
    TemporaryFolder folder;
    const auto audio = quietSecond(folder.path());
    ScriptedModel model(DeepModelStatus::notInstalled);
    auto asked = request(model);
    asked.aiFix = true;
    const auto today = DictationRerun::pipeline(asked, testsupport::testEnv());
    ScriptedSpeech speech;
    speech.session->segments = {segment(0, "hello there")};
    const auto report = DictationRerun::run(storedRecord("Notes", std::nullopt), audio, today, speech.recognition());
    // The steps are indexed by the values of Step, so their order in the report has to follow the
    // enum.
    EXPECT_EQ(report.steps[static_cast<std::size_t>(Step::aiFix)].note,
              "unavailable: install it with murmel setup --tidy-model");

    std::stop_source stop;
    // The session has already counted the pieces of the first run, so the callback ignores the
    // number and stops at the next piece.
    speech.session->onAppend = [&stop](int) { stop.request_stop(); };
    EXPECT_THROW(DictationRerun::run(storedRecord("Notes", std::nullopt), audio, today, speech.recognition(),
                                     stop.get_token()),
                 CancellationError);
    EXPECT_TRUE(speech.session->cancelled.load());
}

// The lowercased words of a text, without punctuation.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> found;
    std::string word;
    // The added space ends the last word, which would otherwise never be stored: "Hello, world"
    // gives hello and world.
    for (const char c : text + " ") {
        // The cast is needed because isalnum and tolower are undefined for negative values, which
        // a plain char can have outside ASCII. An apostrophe counts as part of the word, so don't
        // stays whole.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else if (!word.empty()) {
            found.push_back(word);
            word.clear();
        }
    }
    return found;
}

// The whole path on this machine: flite's speech kept as a dictation's m4a,
// rerun through the live session (pocketsphinx for en-US, the clip's silent
// ends trimmed as a dictation's are).
TEST(DictationRerunRun, KeptSpeechIsRecognizedAgainOnThisMachine) {
    TemporaryFolder folder;
    const std::vector<float> sentence = testsupport::fliteSpeech(folder.path() / "sentence.wav", "hello world");
    // Silence goes on both sides of the sentence, spokenRate / 2 samples before it and as many
    // after.
    std::vector<float> padded(testsupport::spokenRate / 2, 0.0F);
    padded.insert(padded.end(), sentence.begin(), sentence.end());
    padded.insert(padded.end(), testsupport::spokenRate / 2, 0.0F);
    const auto audio = keptAudio(folder.path(), padded);

    ScriptedModel model(DeepModelStatus::notInstalled);
    const auto today = DictationRerun::pipeline(request(model), testsupport::testEnv());
    const auto record = DictationRecord({.id = recordID,
                                         .date = dateFromUnixSeconds(1709647629),
                                         .app = "gedit",
                                         .language = "en-US",
                                         .text = "Hello world.",
                                         .heard = "hello world",
                                         .seconds = 2.0,
                                         .audio = DictationRecord::Audio(DictationRecord::Audio::fileName(recordID),
                                                                         2.0)});
    // No Recognition is passed, so the default one is used and the audio goes to the recognizer of
    // this machine.
    const auto report = DictationRerun::run(record, audio, today);
    EXPECT_EQ(report.steps.size(), 5u);
    EXPECT_EQ(report.languageNow, "en-US");
    // The record gives 2.0 both as its seconds and as the length of its audio.
    EXPECT_EQ(report.audioSeconds, 2.0);
    const auto heard = wordsOf(report.heard.now);
    ASSERT_FALSE(heard.empty()) << report.heard.now;
    // The first letter is left out so that both Hello world and hello world match, as find tells
    // upper case from lower. Other words around the phrase are accepted.
    EXPECT_NE((" " + report.heard.now + " ").find("ello world"), std::string::npos) << report.heard.now;
}

TEST(DictationRerunUpdated, TheNewResultReplacesTheTextsAndKeepsTheRest) {
    auto record = DictationRecord({.id = recordID,
                                   .date = dateFromUnixSeconds(1709647629),
                                   .app = "Notes",
                                   .language = "fr-FR",
                                   .text = "Bonjour tout le monde.",
                                   .heard = "bonjour tout le monde",
                                   .unwritten = "le monde.",
                                   .fixes = DictationRecord::Fixes{true, 1, 0, 0},
                                   .outcome = {DictationRecord::OutcomeKind::typed, "stopped", true},
                                   .seconds = 3.5,
                                   .audio = DictationRecord::Audio("A.m4a", 3.5),
                                   .terminal = true});
    // Set to a number of the test's own, so that the check below shows it is carried over.
    record.schemaVersion = 7;
    // Makes sure there is an unwritten rest to begin with, so that finding none afterwards means
    // the update cleared it.
    ASSERT_TRUE(record.unwritten);

    DictationRerunReport report;
    report.languageNow = "en-US";
    // The second argument is the result of now. It is empty here, so the updated record takes the
    // newly written text as what was heard.
    report.heard = DictationRerunReport::Comparison("bonjour tout le monde", "");
    report.written = DictationRerunReport::Comparison("Bonjour tout le monde.", "Hello there, everyone.");
    report.fixes = DictationRecord::Fixes{false, 0, 2, 1};

    const auto made = DictationRerun::updated(record, report);
    EXPECT_EQ(made.text, "Hello there, everyone.");
    EXPECT_EQ(made.heard, "Hello there, everyone.");
    EXPECT_EQ(made.unwritten, std::nullopt);
    // Counted anew from the new text: Hello, there and everyone. The old text had four words.
    EXPECT_EQ(made.words, 3);
    EXPECT_EQ(made.language, "en-US");
    EXPECT_EQ(made.fixes, report.fixes);
    EXPECT_EQ(made.id, record.id);
    EXPECT_EQ(made.date, record.date);
    EXPECT_EQ(made.app, record.app);
    EXPECT_EQ(made.outcome, record.outcome);
    EXPECT_EQ(made.seconds, record.seconds);
    EXPECT_EQ(made.audio, record.audio);
    EXPECT_EQ(made.terminal, std::optional<bool>(true));
    EXPECT_EQ(made.schemaVersion, 7);

    // With something heard, that text is kept as it is and the written one no longer takes its
    // place.
    report.heard = DictationRerunReport::Comparison("bonjour tout le monde", "hello there everyone");
    EXPECT_EQ(DictationRerun::updated(record, report).heard, "hello there everyone");
}

}  // namespace DictationRerunTests
}  // namespace auren
