/*
 * Renders text through NaturalSpeechRenderer into real files in a temporary folder, while the
 * voice, the checker and the system voice are scripted. RendererRig wires these services together;
 * a test queues their answers, runs a render on the rig's thread, then compares the returned
 * audio, the folder's entries, the recorded renames, the events and the statistics. Answers must
 * be queued before the render reaches them, since an empty backend queue yields a 0.1 tone and an
 * empty checker queue an error. Tests that interrupt a render start it, pump until the backend has
 * recorded the call, and only then release or cancel it.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AurenAudio/Dictation/DictationAudioFile.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechRenderer.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalVoiceResolution.hpp"
#include "AurenSynthesis/NaturalSpeech/NaturalSpeechSpeed.hpp"
#include "NaturalRenderingTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalSpeechRendererTests {

using namespace NaturalRenderingTestSupport;
namespace Events = NaturalSpeechEvents;
namespace fs = std::filesystem;

constexpr const char* alba = "pocket:en:alba";
constexpr const char* estelle = "pocket:fr:estelle";
// Compared as a whole sentence, both as the error of a refused render and as the answer of
// NaturalVoiceResolution::notInstalled, so a change of wording shows up in two tests.
const std::string englishMissing =
    "The English natural voices are not installed. Download them in Settings › Reading, or run murmel setup "
    "--natural-voices.";
const std::string frenchMissing =
    "The French natural voices are not installed. Download them in Settings › Reading, or run murmel setup "
    "--natural-voices --language fr.";

// The service lambdas and the event callback capture `this` and use the fields below. The renderer
// is declared last and so destroyed first, while those fields still exist; the thread with its
// worker pool is declared first and goes last.
struct RendererRig {
    explicit RendererRig(bool withChecker = false) {
        NaturalSpeechRenderer::Services services;
        services.backend = backend;
        // The scripted checker exists either way, but without this line the renderer has none,
        // which changes the default settings and leaves every take unheard.
        if (withChecker) services.checker = checker;
        services.fallback = fallback;
        // One entry is enough to see the list at work: a text with "paragraph" must reach the
        // backend as "para graph".
        services.pronunciations = [] {
            return PronunciationList({Pronunciation{"paragraph", "para graph", {}}});
        };
        // Reads `installed` at the time of the call, so a test can change the packs after the rig
        // is built. The count shows whether the renderer scans again or relies on an earlier scan.
        services.installedPacks = [this] {
            scans += 1;
            return installed;
        };
        // Records the name of the temporary file, then does the real rename, so the file still
        // appears under its final name and an existing target is handled by the system.
        services.exclusiveRename = [this](const std::string& source, const std::string& destination) {
            renamedFrom.push_back(fs::path(source).filename().string());
            return ExclusivePublisher::systemExclusiveRename(source, destination, testsupport::testEnv());
        };
        renderer = std::make_unique<NaturalSpeechRenderer>(std::move(services), testsupport::testEnv());
        renderer->setOnEvent([this](const NaturalSpeechEvent& event) { events.push_back(event); });
    }

    // Rate and settings stay unset here; a test that needs them assigns them to the returned
    // request. The default name is the same each time, so a second successful render in one rig
    // needs another name.
    NaturalRenderRequest request(std::string text, std::optional<std::string> voice = alba,
                                 std::string name = "speech.wav") const {
        return NaturalRenderRequest{std::move(text), std::move(voice), std::nullopt, std::nullopt, folder / name};
    }

    // The names in the output folder, sorted.
    std::vector<std::string> entries() const {
        // A directory is listed in no particular order; the set sorts the names so that they can
        // be compared with a fixed vector. Leftover temporaries would show up here too.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename().string());
        return {names.begin(), names.end()};
    }

    MainThread thread;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::shared_ptr<ScriptedChecker> checker = std::make_shared<ScriptedChecker>();
    std::shared_ptr<ScriptedFallback> fallback = std::make_shared<ScriptedFallback>();
    std::set<NaturalVoicePack> installed{NaturalVoicePack::english, NaturalVoicePack::french};
    std::atomic<int> scans{0};
    std::vector<std::string> renamedFrom;
    std::vector<NaturalSpeechEvent> events;
    std::unique_ptr<NaturalSpeechRenderer> renderer;
};

// Each row breaks one or two conditions and expects one sentence. Where two are broken, the row
// fixes which is reported: empty text with no voice, or with an unknown one, must complain about
// the voice.
TEST(NaturalSpeechRenderer, RefusesBeforeAnyTakeAndLeavesNothingBehind) {
    struct Refusal {
        const char* name;
        std::string text;
        std::optional<std::string> voice;
        std::set<NaturalVoicePack> installed;
        std::string output;
        std::optional<float> rate;
        std::string sentence;
    };
    const std::set<NaturalVoicePack> both{NaturalVoicePack::english, NaturalVoicePack::french};
    // The pack rows install the other language's pack, so having some pack is not enough. The
    // "a.MP3" row expects ".mp3" in the sentence, which shows that the extension is lowered before
    // it is judged.
    const std::vector<Refusal> refusals{
        {"no voice, even for empty text", "", std::nullopt, both, "a.wav", std::nullopt,
         "A natural voice must be named."},
        {"an unknown voice, before the text", "", "pocket:en:nobody", both, "a.wav", std::nullopt,
         "Speech voice is unavailable: pocket:en:nobody"},
        {"a system voice", "Hello.", "flite:slt", both, "a.wav", std::nullopt, "Speech voice is unavailable: flite:slt"},
        {"an English voice without its pack", "Hello.", alba, {NaturalVoicePack::french}, "a.wav", std::nullopt,
         englishMissing},
        {"a French voice without its pack", "Bonjour.", estelle, {NaturalVoicePack::english}, "a.wav", std::nullopt,
         frenchMissing},
        {"blank text", " \n\n \t", alba, both, "a.wav", std::nullopt, "Speech text is empty."},
        {"a format of no speech file", "Hello.", alba, both, "a.MP3", std::nullopt,
         "Unsupported speech output format .mp3; use wav, caf, or m4a."},
        {"a rate out of range", "Hello.", alba, both, "a.wav", 1.5F,
         "Speech rate must be a number from 0.0 to 1.0; 1.5 is not."},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // A new rig for each row keeps the statistics at their defaults and the folder empty,
        // which the expectations below depend on.
        RendererRig rig;
        rig.installed = refusal.installed;
        NaturalRenderRequest request = rig.request(refusal.text, refusal.voice, refusal.output);
        request.rate = refusal.rate;
        EXPECT_EQ(sentenceOf(rig.thread.failure(rig.renderer->render(request))), refusal.sentence);
        EXPECT_EQ(rig.backend->callCount(), 0U);
        EXPECT_TRUE(rig.entries().empty());
        EXPECT_EQ(rig.renderer->lastStats(), NaturalSpeechStats{});
        // checkVoice takes a plain string, so the row without a voice is left out. It must run
        // before `installed` is widened below, or the rows about a missing pack would no longer
        // fail.
        if (refusal.voice) {
            // checkVoice judges the voice alone: rows refused for their text, format or rate must
            // pass it. The prefix "Speech voice" keeps "Speech text is empty." and "Speech rate
            // must be" out of this group.
            const bool aboutTheVoice =
                refusal.sentence.starts_with("Speech voice") || refusal.sentence.find("not installed") != std::string::npos;
            EXPECT_EQ(testsupport::thrownMessage([&] { rig.renderer->checkVoice(*refusal.voice); }),
                      aboutTheVoice ? refusal.sentence : "no error");
        }
        // The refusal ended the render: the next one runs.
        rig.installed = both;
        EXPECT_NO_THROW(rig.thread.run(rig.renderer->render(rig.request("Hello."))));
    }
}

TEST(NaturalSpeechRenderer, AnOutputThatExistsStaysUntouchedAndNoTemporaryRemains) {
    RendererRig rig;
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before the render looks for the file.
    std::ofstream(rig.folder / "speech.wav") << "keep me";
    const std::exception_ptr failure = rig.thread.failure(rig.renderer->render(rig.request("Hello there.")));
    EXPECT_EQ(sentenceOf(failure), "Speech output already exists: " + (rig.folder / "speech.wav").string());
    // No take was asked for, so the existing file is noticed before any synthesis and not first at
    // the rename.
    EXPECT_EQ(rig.backend->callCount(), 0U);
    std::stringstream kept;
    kept << std::ifstream(rig.folder / "speech.wav").rdbuf();
    EXPECT_EQ(kept.str(), "keep me");
    EXPECT_EQ(rig.entries(), std::vector<std::string>{"speech.wav"});
}

TEST(NaturalSpeechRenderer, WritesEveryBlockWithItsPauseAt24kHzAndPublishesFromALowerCaseTemporary) {
    RendererRig rig;
    // The upper-case extension tells the two names apart: the published file must keep
    // "Reading.WAV" exactly, while its temporary must end in ".wav".
    const NaturalRenderRequest request =
        rig.request("The first paragraph ends here.\n\nThe second one too.", alba, "Reading.WAV");
    const RenderedAudio audio = rig.thread.run(rig.renderer->render(request));

    // 2400 samples, 0.6 s of silence, 2400 samples.
    EXPECT_EQ(audio, (RenderedAudio{rig.folder / "Reading.WAV", 0.8, 19200, 24000}));
    // The pause is 0.6 × 24000 = 14400 samples, so the total is 2400 + 14400 + 2400 = 19200, or
    // 0.8 s. The single entry shows that the temporary is gone.
    EXPECT_EQ(rig.entries(), std::vector<std::string>{"Reading.WAV"});
    ASSERT_EQ(rig.renamedFrom.size(), 1U);
    EXPECT_TRUE(rig.renamedFrom[0].starts_with(".auren-")) << rig.renamedFrom[0];
    EXPECT_TRUE(rig.renamedFrom[0].ends_with(".wav")) << rig.renamedFrom[0];
    // libsndfile wants the format field zeroed before a file is opened for reading. sf_open fills
    // the struct, so its values can still be compared after the file is closed.
    SF_INFO info{};
    SNDFILE* file = sf_open((rig.folder / "Reading.WAV").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 24000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 19200);

    // The say-as list is applied before the voice speaks.
    const std::vector<ScriptedBackend::Call> calls = rig.backend->calls();
    // Stops the test here when the count is wrong, because the lines below index into the vector.
    // Two paragraphs with sound and no checker take exactly one call each.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].text, "The first para graph ends here.");
    EXPECT_EQ(calls[0].voice, alba);
    EXPECT_EQ(calls[0].seed, NaturalSpeechRenderer::seed);
    EXPECT_EQ(rig.renderer->lastStats().paragraphs, 2);
    EXPECT_DOUBLE_EQ(rig.renderer->lastStats().audioSeconds, 0.8);
    EXPECT_EQ(rig.renderer->lastStats().rerenders, 0);
    EXPECT_EQ(rig.renderer->lastStats().fallbacks, 0);
}

TEST(NaturalSpeechRenderer, AnM4AOutputIsEncodedFromItsOwnTemporaryAndPublished) {
    RendererRig rig;
    const RenderedAudio audio = rig.thread.run(rig.renderer->render(rig.request("Hello there.", alba, "speech.m4a")));
    // Counts the samples that were rendered, not those in the encoded file: 2400 are 0.1 s. The
    // length read back from the file is therefore only held to a loose lower bound of 0.05 s.
    EXPECT_EQ(audio.frameCount, 2400);
    EXPECT_EQ(rig.entries(), std::vector<std::string>{"speech.m4a"});
    ASSERT_EQ(rig.renamedFrom.size(), 1U);
    EXPECT_TRUE(rig.renamedFrom[0].ends_with(".m4a")) << rig.renamedFrom[0];
    EXPECT_GT(DictationAudioFile::seconds(rig.folder / "speech.m4a"), 0.05);
}

TEST(NaturalSpeechRenderer, ASecondRenderDuringOneIsRefusedAndTheFirstCompletes) {
    RendererRig rig;
    // The first take stays blocked on its worker until the release below, which keeps the first
    // render unfinished while the second one is tried.
    rig.backend->add(take(tone(0.1F), Ending::waitForRelease));
    const auto first = rig.thread.start(rig.renderer->render(rig.request("Hello there.")));
    // The backend records a call before it holds it, so a count of 1 proves that the first render
    // is under way. A release that came before the hold would not be lost, as the gate remembers
    // it.
    ASSERT_TRUE(rig.thread.pumpUntil([&] { return rig.backend->callCount() == 1; }));

    EXPECT_EQ(sentenceOf(rig.thread.failure(rig.renderer->render(rig.request("Another text.", alba, "other.wav")))),
              "This natural voice renderer is already rendering.");
    rig.backend->gate.release();
    ASSERT_TRUE(rig.thread.pumpUntil([&] { return first.isFinished(); }));
    EXPECT_EQ(first.get().frameCount, 2400);
    EXPECT_EQ(rig.entries(), std::vector<std::string>{"speech.wav"});
}

TEST(NaturalSpeechRenderer, CancellingInTheThirdBlockLeavesNoFileAndKeepsTheLastStatistics) {
    RendererRig rig;
    // A completed render first, so there are statistics and a file that the cancelled one could
    // spoil. It uses one unscripted backend call, which is why the wait below is for the fourth
    // call.
    rig.thread.run(rig.renderer->render(rig.request("One paragraph.", alba, "first.wav")));
    const NaturalSpeechStats before = rig.renderer->lastStats();
    ASSERT_EQ(before.paragraphs, 1);

    // The two plain takes have to be queued: steps are handed out in order, and without them the
    // blocking step would go to the first block.
    rig.backend->add(take(tone(0.1F)));
    rig.backend->add(take(tone(0.1F)));
    rig.backend->add(take({}, Ending::waitForStop));
    const auto running = rig.thread.start(rig.renderer->render(rig.request("One.\n\nTwo.\n\nThree.")));
    ASSERT_TRUE(rig.thread.pumpUntil([&] { return rig.backend->callCount() == 4; }));
    running.cancel();
    ASSERT_TRUE(rig.thread.pumpUntil([&] { return running.isFinished(); }));
    EXPECT_THROW(running.get(), CancellationError);
    // Still four calls and no fallback reading: a cancellation is not treated as a failed take,
    // which would have led to a retake and then to the system voice.
    EXPECT_EQ(rig.backend->callCount(), 4U);
    EXPECT_TRUE(rig.fallback->calls().empty());
    EXPECT_EQ(rig.entries(), std::vector<std::string>{"first.wav"});
    EXPECT_EQ(rig.renderer->lastStats(), before);
}

TEST(NaturalSpeechRenderer, AParagraphWithNoAudioAnywhereFailsAndLeavesNoFile) {
    RendererRig rig;
    // A block gets two takes before the system voice is asked. With both silent and the system
    // voice's reading empty as well, there are no samples at all to write.
    rig.backend->add(silentTake());
    rig.backend->add(silentTake());
    rig.fallback->reading = {};
    const std::exception_ptr failure = rig.thread.failure(rig.renderer->render(rig.request("Silence.")));
    EXPECT_EQ(sentenceOf(failure), "The natural voice produced no audio.");
    EXPECT_TRUE(rig.entries().empty());
    EXPECT_EQ(rig.renderer->lastStats(), NaturalSpeechStats{});
    // The fallback is reported although its reading is empty, and the failed render leaves the
    // statistics at their defaults.
    EXPECT_EQ(rig.events, (std::vector<NaturalSpeechEvent>{Events::FellBack{1, "Kal", "the voice made no sound"}}));

    // With two paragraphs the pause alone is audio.
    rig.backend->add(silentTake());
    rig.backend->add(silentTake());
    rig.backend->add(silentTake());
    rig.backend->add(silentTake());
    // Two silent takes for each paragraph use up the four steps, and the fallback's reading is
    // still empty. What remains is 0 + 14400 + 0 samples, with one retake and one fallback counted
    // per paragraph.
    EXPECT_EQ(rig.thread.run(rig.renderer->render(rig.request("One.\n\nTwo."))).frameCount, 14400);
    EXPECT_EQ(rig.renderer->lastStats().fallbacks, 2);
    EXPECT_EQ(rig.renderer->lastStats().rerenders, 2);
}

// Two failures at different depths: the say-as list throws before any take, while the system voice
// throws after both natural takes were silent. Either sentence must come out unchanged.
TEST(NaturalSpeechRenderer, AFailureOnceTheTemporaryExistsPassesOnAndLeavesNothingBehind) {
    for (const bool inPronunciations : {true, false}) {
        SCOPED_TRACE(inPronunciations ? "the say-as list" : "the system voice");
        RendererRig rig;
        if (inPronunciations) {
            NaturalSpeechRenderer::Services services;
            services.backend = rig.backend;
            services.fallback = rig.fallback;
            // The body only throws, so the return type has to be written out; it would otherwise
            // be deduced as void and not fit the service.
            services.pronunciations = []() -> PronunciationList {
                throw AurenError::io("Could not read the pronunciations.");
            };
            services.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
            // Replaces the rig's renderer with one that has no event callback and does not record
            // renames; this test looks at neither.
            rig.renderer = std::make_unique<NaturalSpeechRenderer>(std::move(services), testsupport::testEnv());
        } else {
            rig.backend->add(silentTake());
            rig.backend->add(silentTake());
            rig.fallback->error = "No system voice speaks en to read a paragraph the natural voice could not.";
        }
        const std::exception_ptr failure = rig.thread.failure(rig.renderer->render(rig.request("One.\n\nTwo.")));
        EXPECT_EQ(sentenceOf(failure), inPronunciations
                                           ? "Could not read the pronunciations."
                                           : "No system voice speaks en to read a paragraph the natural voice could not.");
        EXPECT_TRUE(rig.entries().empty());
        EXPECT_EQ(rig.renderer->lastStats(), NaturalSpeechStats{});
    }
}

TEST(NaturalSpeechRenderer, ARateChangesTheSpeedOfTheSpeechButNotThePauses) {
    RendererRig rig;
    std::vector<float> sine(4800);
    for (std::size_t index = 0; index < sine.size(); ++index)
        sine[index] = 0.5F * static_cast<float>(std::sin(0.05 * static_cast<double>(index)));
    rig.backend->add(take(sine));
    rig.backend->add(take(sine));
    NaturalRenderRequest request = rig.request("One.\n\nTwo.");
    request.rate = 0.75F;
    const double factor = NaturalSpeechSpeed::factor(0.75F);
    // With a factor of 1 the expected length would equal the unchanged one, and the test could not
    // tell whether the rate was applied.
    ASSERT_GT(factor, 1.0);
    const RenderedAudio audio = rig.thread.run(rig.renderer->render(request));
    // Each paragraph is shortened and rounded by itself, then the full pause is added. A factor of
    // 1.5, for example, would give 2 × 3200 + 14400 = 20800 samples.
    EXPECT_EQ(audio.frameCount, 2 * std::lround(4800 / factor) + 14400);
    EXPECT_DOUBLE_EQ(audio.duration, static_cast<double>(audio.frameCount) / 24000);
}

TEST(NaturalSpeechRenderer, ALanguageTheCheckerCannotHearIsNotCheckedAgainThisRenderOrTheNext) {
    RendererRig rig(true);
    // One answer for two paragraphs: the first hearing reports that French cannot be checked, and
    // the second paragraph must not ask. A further call would find the queue empty, fail, and add
    // an event.
    rig.checker->add(cannotCheck());
    rig.thread.run(rig.renderer->render(rig.request("Un.\n\nDeux.", estelle, "un.wav")));
    EXPECT_EQ(rig.events, (std::vector<NaturalSpeechEvent>{Events::CheckUnavailable{"fr"}}));
    EXPECT_EQ(rig.checker->callCount(), 1U);

    NaturalRenderRequest again = rig.request("Trois.", estelle, "deux.wav");
    // Asks for checks explicitly, so it is the renderer's memory of the language that keeps the
    // checker silent, not a setting.
    again.settings = NaturalRenderSettings{std::nullopt, true, true};
    rig.thread.run(rig.renderer->render(again));
    EXPECT_EQ(rig.checker->callCount(), 1U);
    EXPECT_EQ(rig.events.size(), 1U);
    EXPECT_EQ(rig.scans, 1) << "a pack found installed is not scanned again";

    // English is still heard.
    rig.checker->add(heard("Hello."));
    // The refusal is remembered for French alone, so an English render with the same renderer
    // raises the count to 2.
    rig.thread.run(rig.renderer->render(rig.request("Hello.", alba, "trois.wav")));
    EXPECT_EQ(rig.checker->callCount(), 2U);
}

TEST(NaturalSpeechRenderer, SettingsProposeTheFallbacksVoiceAndChecksOnlyWithACheckerOnByDefault) {
    RendererRig withChecker(true);
    // A voice that is not a natural one has no settings at all, as opposed to default ones.
    EXPECT_EQ(withChecker.renderer->settings("flite:slt"), std::nullopt);
    EXPECT_EQ(withChecker.renderer->settings(alba), (NaturalRenderSettings{"flite:kal", true, true}));
    EXPECT_EQ(withChecker.renderer->settings(estelle), (NaturalRenderSettings{"espeak-ng:fr", true, true}));
    // Without a checker only the middle value changes to false; the proposed voice still comes
    // from the fallback, which answers by language.
    RendererRig without;
    EXPECT_EQ(without.renderer->settings(alba), (NaturalRenderSettings{"flite:kal", false, true}));
}

TEST(NaturalVoiceResolution, NamesTheVoiceOrWhatIsMissing) {
    const std::set<NaturalVoicePack> english{NaturalVoicePack::english};
    EXPECT_EQ(NaturalVoiceResolution::voice(alba, english).name, "alba");
    EXPECT_EQ(NaturalVoiceResolution::notInstalled(NaturalVoicePack::english), englishMissing);
    EXPECT_EQ(NaturalVoiceResolution::notInstalled(NaturalVoicePack::french), frenchMissing);
    EXPECT_EQ(NaturalVoiceResolution::language(NaturalVoicePack::french), "fr");
    EXPECT_EQ(NaturalVoiceResolution::language(NaturalVoicePack::english), "en");
}

}  // namespace NaturalSpeechRendererTests
}  // namespace auren
