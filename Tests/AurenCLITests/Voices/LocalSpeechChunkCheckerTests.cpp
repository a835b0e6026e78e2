/*
 * Checks how rendered samples are turned back into text, once with the live recognizer and
 * otherwise with a scripted one. The live test has flite say a sentence, passes its samples to the
 * checker and lets SpeechChunkCheck judge the text that comes back. The scripted tests wrap a
 * ScriptedSpeech in a SpeechService whose closures take their answers from that object and record
 * the questions in it. A test makes the engine first, then a checker over a temporary root, and
 * compares both the result and the record. Where a transcript is asked for, the root is looked at
 * afterwards, since a check must leave no folder behind.
 */
#include "AurenCLI/Voices/LocalSpeechChunkChecker.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSynthesis/NaturalSpeech/SpeechChunkCheck.hpp"
#include "AurenSynthesis/NaturalVoices/AudioSamples.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace LocalSpeechChunkCheckerTests {

using testsupport::TemporaryFolder;

// Serves both as what flite says and as the text the verdict expects. It has nine words, so a
// single wrong one already makes a rate of about 11%.
const std::string sentence = "the quick brown fox jumps over the lazy dog";

// flite's slt saying `text`, as the renderer hands a take over: mono at
// 24 kHz.
std::vector<float> spoken(const std::string& text, const std::filesystem::path& folder) {
    const NativeSpeechRenderer renderer({}, NativeSpeechRenderer::Services::system(testsupport::testEnv()));
    // The take goes through a file of a fixed name, so two calls that overlap need different
    // folders.
    renderer.render(SpeechRenderRequest{text, "flite:slt", std::nullopt, folder / "spoken.wav"});
    // Callers must pass this same 24000 on with the samples; another rate would change the speed
    // and pitch of what is heard.
    std::vector<float> samples = AudioSamples::mono(folder / "spoken.wav", 24000);
    std::filesystem::remove(folder / "spoken.wav");
    return samples;
}

// Other entries of `root` are ignored here, while the scripted tests ask for a root that is quite
// empty.
std::vector<std::string> checkFolders(const std::filesystem::path& root) {
    std::vector<std::string> found;
    for (const std::string& name : testsupport::namesIn(root))
        if (name.starts_with("auren-check-")) found.push_back(name);
    return found;
}

TEST(LocalSpeechChunkChecker, PocketsphinxHearsFlitesSentenceCloseEnoughToPass) {
    // Two folders, so that the rendered wav does not lie in the root the checker works in.
    const TemporaryFolder root;
    const TemporaryFolder work;
    LocalSpeechChunkChecker checker(root.path(), {SpeechService::live(), {"en-US"}, &testsupport::testEnv()});
    const std::vector<float> samples = spoken(sentence, work.path());
    const std::optional<std::string> heard = checker.transcript(samples, 24000, "en", {});
    // Asserted, because the verdict below dereferences the text.
    ASSERT_TRUE(heard);
    const SpeechChunkCheck::Verdict verdict = SpeechChunkCheck::evaluate(sentence, *heard, "en", {});
    EXPECT_TRUE(verdict.passed) << "heard \"" << *heard << "\", " << verdict.wordErrorRate;
    EXPECT_LE(verdict.wordErrorRate, SpeechChunkCheck::maximumWordErrorRate);
    // What was said is not another text.
    EXPECT_FALSE(SpeechChunkCheck::evaluate("a completely different paragraph about rain in spain", *heard, "en", {})
                     .passed);
    // Compared while the checker still exists: the folder must go with the call, not with the
    // object.
    EXPECT_EQ(checkFolders(root.path()), std::vector<std::string>{});
    // No recognizer of French is installed here.
    EXPECT_EQ(checker.transcript(samples, 24000, "fr", {}), std::nullopt);
}

// A scripted engine: its installed locales, their statuses (a missing one
// throws), what transcribing gives, and what it was asked.
struct ScriptedSpeech {
    // With the two defaults the engine hears nothing and is not stopped, which is enough for tests
    // that look at the choice of locale.
    ScriptedSpeech(std::vector<std::string> installed, std::map<std::string, std::string> statuses,
                   std::vector<TranscriptSegment> segments = {}, bool stopsWhileTranscribing = false)
        : installed(std::move(installed)),
          statuses(std::move(statuses)),
          segments(std::move(segments)),
          stopsWhileTranscribing(stopsWhileTranscribing) {}

    std::vector<std::string> installed;
    std::map<std::string, std::string> statuses;
    std::vector<TranscriptSegment> segments;
    bool stopsWhileTranscribing = false;

    // The closures write these records without a lock; tests read them after the checker's call
    // has returned or thrown.
    int capabilityCalls = 0;
    std::vector<std::string> statusAsked;
    std::vector<std::string> transcribed;  // "<locale> <file name>"
    // Noted during the transcription, because the file is gone by the time a test could look for
    // it.
    bool fileWasThere = false;

    // The closures hold `this` and read the fields at each call, so this object must stay in place
    // and outlive the checkers that use the service.
    SpeechService service() {
        SpeechService speech;
        speech.capabilities = [this](SpeechBackend backend, std::stop_token) {
            ++capabilityCalls;
            // One list fills both places, so no locale can appear in one of them and not in the
            // other.
            return SpeechCapabilities{backend, true, installed, installed};
        };
        speech.assetStatus = [this](const std::string& locale, SpeechBackend, std::stop_token) {
            statusAsked.push_back(locale);
            const auto found = statuses.find(locale);
            // Thrown before the iterator is read. In the case with three locales en-GB takes this
            // path, and the search has to go on to en-CA.
            if (found == statuses.end()) throw AurenError::unavailable("no status");
            return found->second;
        };
        speech.transcribe = [this](const std::string& file, const std::string& locale, SpeechBackend,
                                   TranscriptUpdateHandler, std::stop_token) {
            // Only the file name is kept, so that the expected entry does not depend on a
            // temporary path.
            transcribed.push_back(locale + " " + std::filesystem::path(file).filename().string());
            // file_size throws for a file that does not exist, so a false here can only mean an
            // empty one.
            fileWasThere = std::filesystem::file_size(file) > 0;
            // Comes after the records, so a stopped transcription still shows which file it was
            // given.
            if (stopsWhileTranscribing) throw CancellationError();
            Transcript transcript;
            transcript.segments = segments;
            return transcript;
        };
        return speech;
    }
};

TranscriptSegment segment(const std::string& text) {
    TranscriptSegment value;
    value.text = text;
    return value;
}

TEST(LocalSpeechChunkChecker, TheLocaleIsAnInstalledOneOfTheLanguagePreferredFirst) {
    const struct {
        std::string what;
        std::vector<std::string> installed;
        std::map<std::string, std::string> statuses;
        std::vector<std::string> preferred;
        // The exact order of the status questions. It ends at the first installed locale: with
        // en-GB preferred and installed, en_US is not asked about.
        std::vector<std::string> asked;
        std::optional<std::string> chosen;
    } cases[] = {
        {"preferred first", {"en_US", "en_GB"}, {{"en_US", "installed"}, {"en_GB", "installed"}}, {"en-GB", "en-US"},
         {"en_GB"}, "en_GB"},
        {"a region not preferred keeps the engine's order", {"en_US", "en_AU"},
         {{"en_US", "installed"}, {"en_AU", "installed"}}, {"en-GB"}, {"en_US"}, "en_US"},
        {"a bare language places nothing", {"en-AU", "en-US"}, {{"en-AU", "installed"}, {"en-US", "installed"}},
         {"en"}, {"en-AU"}, "en-AU"},
        {"not installed yet, or no status", {"en-US", "en-GB", "en-CA"},
         {{"en-US", "downloading"}, {"en-CA", "installed"}}, {}, {"en-US", "en-GB", "en-CA"}, "en-CA"},
        {"another language only", {"fr-FR", "de-DE"}, {{"fr-FR", "installed"}}, {}, {}, std::nullopt},
        {"supported only", {"en-US"}, {{"en-US", "supported"}}, {}, {"en-US"}, std::nullopt},
    };
    // A preference written en-GB finds en_GB, and the answer keeps the engine's spelling. With
    // en-US downloading and en-GB without a status, en-CA is chosen on the third question.
    for (const auto& c : cases) {
        const TemporaryFolder root;
        // A new engine and checker for each case, since a remembered answer would carry over to
        // the next.
        ScriptedSpeech speech(c.installed, c.statuses);
        LocalSpeechChunkChecker checker(root.path(), {speech.service(), c.preferred, &testsupport::testEnv()});
        EXPECT_EQ(checker.locale("en", {}), c.chosen) << c.what;
        EXPECT_EQ(speech.statusAsked, c.asked) << c.what;
        // Asked once: the second answer is remembered, a missing one too.
        EXPECT_EQ(checker.locale("en", {}), c.chosen) << c.what;
        EXPECT_EQ(speech.capabilityCalls, 1) << c.what;
    }
}

TEST(LocalSpeechChunkChecker, EachCallHearsItsOwnFileAndLeavesNoFolder) {
    // A tenth of a second at 24 kHz; the scripted engine does not listen to it.
    const std::vector<float> samples(2400, 0.1F);
    const struct {
        std::string what;
        std::vector<TranscriptSegment> segments;
        bool stops;
        std::string result;  // the text, or the error's sentence
    } cases[] = {
        {"segments joined", {segment("hello"), segment("world again")}, false, "hello world again"},
        {"silence", {}, false, ""},
        {"stopped while transcribing", {}, true, "cancelled"},
    };
    for (const auto& c : cases) {
        const TemporaryFolder root;
        ScriptedSpeech speech({"en-US"}, {{"en-US", "installed"}}, c.segments, c.stops);
        LocalSpeechChunkChecker checker(root.path(), {speech.service(), {}, &testsupport::testEnv()});
        std::string result;
        try {
            // "none" stands for no transcript at all, so the silence case shows that hearing
            // nothing gives an empty text and not nullopt.
            result = checker.transcript(samples, 24000, "en", {}).value_or("none");
        } catch (const CancellationError&) {
            result = "cancelled";
        }
        EXPECT_EQ(result, c.result) << c.what;
        // The whole record is compared, so one call to transcript means exactly one transcription.
        EXPECT_EQ(speech.transcribed, std::vector<std::string>{"en-US paragraph.caf"}) << c.what;
        EXPECT_TRUE(speech.fileWasThere) << c.what;
        // Holds for the stopped case too: the folder must be removed while the error passes
        // through.
        EXPECT_EQ(testsupport::namesIn(root.path()), std::vector<std::string>{}) << c.what;
    }
}

TEST(LocalSpeechChunkChecker, AStopBeforeTheCheckOrAMissingRootWritesNothing) {
    const std::vector<float> samples(2400, 0.1F);
    // Shared by both halves, so the last check shows that neither of them got as far as
    // transcribing.
    ScriptedSpeech speech({"en-US"}, {{"en-US", "installed"}});
    {
        const TemporaryFolder root;
        LocalSpeechChunkChecker checker(root.path(), {speech.service(), {}, &testsupport::testEnv()});
        std::stop_source stop;
        // The stop comes before the call, so the token is already stopped when the checker first
        // sees it.
        stop.request_stop();
        EXPECT_THROW(checker.transcript(samples, 24000, "en", stop.get_token()), CancellationError);
        EXPECT_EQ(testsupport::namesIn(root.path()), std::vector<std::string>{});
    }
    const TemporaryFolder parent;
    // The parent exists and its child does not: the checker must refuse such a root instead of
    // creating it.
    LocalSpeechChunkChecker checker(parent.path() / "missing", {speech.service(), {}, &testsupport::testEnv()});
    const std::string refusal = testsupport::thrownMessage([&] { checker.transcript(samples, 24000, "en", {}); });
    EXPECT_TRUE(refusal.starts_with("Could not create ")) << refusal;
    EXPECT_FALSE(std::filesystem::exists(parent.path() / "missing"));
    EXPECT_EQ(speech.transcribed, std::vector<std::string>{});
}

}  // namespace LocalSpeechChunkCheckerTests
}  // namespace auren
