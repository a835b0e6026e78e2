/*
 * Tests the decoder directly, below the analyzer, with 16-bit samples of a short spoken sentence.
 * Audio goes in through process, and endUtterance closes the utterance and returns what was heard.
 * The tests lean on that cycle because words can be added only between utterances and only once in
 * a decoder's life. So each test that teaches words loads a decoder of its own, and afterwards
 * most decode again to show that it still works.
 */
#include "AurenSpeech/Pocketsphinx/PocketsphinxDecoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "AurenAudio/Values/PCM16.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"
#include "SpeechTestSupport.hpp"

namespace auren {
namespace PocketsphinxDecoderTests {

std::unique_ptr<PocketsphinxDecoder> loadedDecoder() {
    const SpeechModelCatalog catalog(SpeechModelCatalog::systemModelsFolder);
    return PocketsphinxDecoder::load(catalog.files("en-US"), "en-US");
}

// "hello alice and bob" spoken, as the decoder's 16-bit samples.
const std::vector<std::int16_t>& spokenNames() {
    // The decoder takes 16-bit samples while the sound file is read as floats, so they are
    // converted once and the result is kept for the process.
    static const std::vector<std::int16_t> samples = [] {
        testsupport::TemporaryFolder folder;
        testsupport::writeSpeech(folder / "names.wav", "hello alice and bob");
        const testsupport::Sound sound = testsupport::readSound(folder / "names.wav");
        // Sized in advance because the conversion writes through a bare pointer and cannot grow
        // the vector.
        std::vector<std::int16_t> pcm(sound.samples.size());
        PCM16::fromFloats(sound.samples.data(), pcm.data(), pcm.size());
        return pcm;
    }();
    return samples;
}

// A variant mark is removed only when a word is left in front of it: "hello(2)" becomes "hello",
// but "(2)" stays as it is. Sentence marks and fillers have no spoken form at all, which is
// reported as no value and not as empty text.
TEST(PocketsphinxDecoder, SpokenFormDropsVariantMarksAndFillers) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"hello(2)", "hello"}, {"world", "world"}, {"<s>", std::nullopt}, {"</s>", std::nullopt},
        {"<sil>", std::nullopt}, {"[NOISE]", std::nullopt}, {"++BREATH++", std::nullopt}, {"", std::nullopt},
        {"(2)", "(2)"}, {"don't", "don't"},
    };
    for (const auto& [word, spoken] : cases) EXPECT_EQ(PocketsphinxDecoder::spokenForm(word), spoken) << word;
}

TEST(PocketsphinxDecoder, LoadsTheInstalledModelAndLearnsWords) {
    const SpeechModelCatalog catalog(SpeechModelCatalog::systemModelsFolder);
    auto decoder = PocketsphinxDecoder::load(catalog.files("en-US"), "en-US");
    EXPECT_EQ(decoder->pronunciation("hello"), "HH AH L OW");
    EXPECT_EQ(decoder->pronunciation("murmelish"), std::nullopt);
    const ContextualWord murmelish{"murmelish", "M ER M AH L IH SH", "murmelish"};
    // The return value lists the words that were really added, so a caller can tell them from
    // those refused.
    EXPECT_EQ(decoder->addWords({murmelish}), std::vector<ContextualWord>{murmelish});
    EXPECT_EQ(decoder->pronunciation("murmelish"), "M ER M AH L IH SH");
    EXPECT_TRUE(decoder->endUtterance(true, false).empty());  // nothing heard
}

// The words a decoder learned, by name.
std::vector<std::string> namesOf(const std::vector<ContextualWord>& words) {
    std::vector<std::string> names;
    for (const auto& word : words) names.push_back(word.word);
    return names;
}

// Follows one decoder through three utterances: words are refused in the middle of the first,
// learned before the second, and refused for good before the third.
TEST(PocketsphinxDecoder, WordsAreLearnedOnceAndBetweenUtterances) {
    auto decoder = loadedDecoder();
    const ContextualWord alice{"Alice", "AE L AH S", "Alice"}, bob{"Bob", "B AA B", "Bob"};
    const std::span<const std::int16_t> speech(spokenNames());
    // The second part takes everything from here on, so an odd sample count loses nothing: 7
    // samples split into 3 and 4.
    const std::size_t half = speech.size() / 2;
    decoder->process(speech.first(half));
    // The search of an utterance being decoded cannot take words: nothing
    // of them is added.
    EXPECT_TRUE(decoder->addWords({alice, bob}).empty());
    // The refusal leaves no trace in the dictionary. It does not use up the single chance to learn
    // either, since the same two words are accepted once the utterance has ended.
    EXPECT_EQ(decoder->pronunciation("Alice"), std::nullopt);
    decoder->process(speech.subspan(half));
    EXPECT_FALSE(decoder->endUtterance(true, true).empty());
    // Between utterances they are learned, and the next one is heard with them.
    EXPECT_EQ(namesOf(decoder->addWords({alice, bob})), (std::vector<std::string>{"Alice", "Bob"}));
    EXPECT_EQ(decoder->pronunciation("Bob"), "B AA B");
    decoder->process(speech);
    EXPECT_FALSE(decoder->endUtterance(true, true).empty());
    // Once only.
    EXPECT_TRUE(decoder->addWords({{"Carol", "K AE R AH L", "Carol"}}).empty());
    // The second call adds nothing even though Carol's entry is well formed and no utterance is
    // open.
    EXPECT_EQ(decoder->pronunciation("Carol"), std::nullopt);
    decoder->process(speech);
    EXPECT_FALSE(decoder->endUtterance(true, false).empty());
}

// One call mixes bad entries with two good ones: the bad ones are left out one by one, without an
// error and without spoiling the rest. It has to be one call, since a decoder learns only once.
TEST(PocketsphinxDecoder, LearnsOnlyWordsTheDictionaryCanTakeAndStaysUsable) {
    auto decoder = loadedDecoder();
    const std::vector<ContextualWord> words{
        {"", "B AA B", ""},                    // no word
        {"Nophones", "", "Nophones"},          // no pronunciation
        {"Blank", " \t ", "Blank"},             // no pronunciation
        {"Badphone", "B XX B", "Badphone"},    // a phone the model does not have
        {"Bob Two", "B AA B", "Bob Two"},      // two words
        {"Bob\tTwo", "B AA B", "Bob Two"},     // two words
        {"bob", "B AA B", "bob"},              // already in the dictionary
        {"Bob(2)", "B AA B", "Bob"},           // an alternative pronunciation's form
        {"<Bob>", "B AA B", "Bob"},            // a sentence mark's form
        {"[BOB]", "B AA B", "Bob"},            // a filler's form
        {"++BOB++", "B AA B", "Bob"},          // a filler's form
        {"Alice", "AE L AH S", "Alice"},
        {"Alice", "AE L IH S", "Alice"},       // a repeat
        {"Bob", "B AA B", "Bob"},
    };
    // The words come back in the order given. Alice appears once although two entries name her.
    EXPECT_EQ(namesOf(decoder->addWords(words)), (std::vector<std::string>{"Alice", "Bob"}));
    for (const auto& word : words) {
        // These three do have pronunciations, "bob" from the dictionary and the others just
        // learned. Every other entry must have left nothing behind.
        if (word.word != "bob" && word.word != "Alice" && word.word != "Bob") {
            EXPECT_EQ(decoder->pronunciation(word.word), std::nullopt) << word.word;
        }
    }
    // The first entry wins; the repeat would have given "AE L IH S".
    EXPECT_EQ(decoder->pronunciation("Alice"), "AE L AH S");
    // Lookups tell capitals apart: "bob" is the dictionary's own entry and "Bob" the learned one,
    // side by side.
    EXPECT_EQ(decoder->pronunciation("bob"), "B AA B");
    decoder->process(spokenNames());
    EXPECT_FALSE(decoder->endUtterance(true, false).empty());
}

TEST(PocketsphinxDecoder, AMissingModelIsUnavailable) {
    const SpeechModelCatalog catalog("/nonexistent/models");
    // Written out instead of using a throw assertion because both the kind and the exact message
    // are checked. If loading succeeds, FAIL reports it and leaves the test.
    try {
        PocketsphinxDecoder::load(catalog.files("en-US"), "en-US");
        FAIL() << "loaded a model that does not exist";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_STREQ(error.what(), "The live speech model for en-US could not be loaded.");
    }
}

TEST(PocketsphinxDecoder, TheLibrarysLogLinesGoToOurLog) {
    const SpeechModelCatalog catalog(SpeechModelCatalog::systemModelsFolder);
    // Must exist before the load, since the lines it is to catch are written while the model
    // loads.
    LogCapture capture;
    auto decoder = PocketsphinxDecoder::load(catalog.files("en-US"), "en-US");
    // Loading a model is chatty: the lines arrive in our log (and so reach
    // standard error only with AUREN_LOG=1), each without its line feed.
    const auto lines = capture.messages("pocketsphinx");
    // Also guards the loop below, which would pass on an empty list; the emptiness check inside it
    // reports a blank line.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.back(), '\n') << line;
    }
}

}  // namespace PocketsphinxDecoderTests
}  // namespace auren
