/*
 * Checks the pure functions that turn settings and user text into values for the book: pauses into
 * frames, text into trimmed strings of limited size, and language names into tags. Each test runs
 * a table of inputs through one function, and an empty optional stands for nothing worth writing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenSynthesis/AudioBook/AudioBookFileText.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"

namespace auren {
namespace AudioBookTextTests {

using Text = std::optional<std::string>;

TEST(ReadingAudioFormat, PausesAndTheirFrames) {
    // No pause comes before the first part, whatever the flag says. From the second part on, the
    // flag picks the longer value here, 1.0 instead of 0.5.
    EXPECT_EQ(ReadingAudioFormat::silenceBefore(0, true, 0.5, 1.0), 0);
    EXPECT_EQ(ReadingAudioFormat::silenceBefore(0, false, 0.5, 1.0), 0);
    EXPECT_EQ(ReadingAudioFormat::silenceBefore(1, true, 0.5, 1.0), 1.0);
    EXPECT_EQ(ReadingAudioFormat::silenceBefore(7, false, 0.5, 1.0), 0.5);

    struct Case {
        double seconds;
        double rate;
        std::int64_t frames;
    };
    // Halves round away from zero: 0.5 * 3 = 1.5 gives 2, and -1.5 gives -2. The last row needs
    // more than 32 bits.
    const std::vector<Case> cases = {
        {0.5, 22050, 11025}, {1.0, 24000, 24000}, {0.5, 3, 2},   {-0.5, 3, -2},
        {0.25, 2, 1},        {0.7, 1, 1},         {0.0, 22050, 0}, {3600, 768000, 2'764'800'000},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ReadingAudioFormat::silenceFrames(testCase.seconds, testCase.rate), testCase.frames)
            << testCase.seconds << " s at " << testCase.rate;
    }
}

TEST(AudioBookFileText, TrimsAndCutsByWholeCharacters) {
    struct Case {
        Text text;
        std::int64_t budget;
        Text result;
    };
    // The budget counts UTF-8 bytes, and the text is trimmed again after the cut: 3 bytes of "ab
    // cd" are "ab " and become "ab". The joined emoji takes 4 + 3 + 4 = 11 bytes, so with 10
    // nothing fits and the result is empty.
    const std::vector<Case> cases = {
        {std::nullopt, 10, std::nullopt},
        {"  Hello  ", 65535, "Hello"},
        {"\n\t", 65535, std::nullopt},
        {"\u2003Title\u2028\u0085", 65535, "Title"},
        {"ab cd", 3, "ab"},
        {"ab cd", 5, "ab cd"},
        // "é" as "e" and a combining acute accent (3 bytes): never half of it.
        {"abe\u0301", 4, "ab"},
        {"abe\u0301", 5, "abe\u0301"},
        {"  x", 0, std::nullopt},
        {"\U0001F469\u200D\U0001F4BB code", 10, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(AudioBookWriter::fileText(testCase.text, testCase.budget), testCase.result)
            << testCase.text.value_or("(none)") << " / " << testCase.budget;
    }
}

TEST(AudioBookMetadata, AUsableTitleShowsSomething) {
    // Invisible characters alone do not make a title, but they stay when visible text follows.
    // Only the outer white space is trimmed.
    const std::vector<std::pair<Text, Text>> cases = {
        {std::nullopt, std::nullopt},
        {"A", "A"},
        {"\u200B\u200B", std::nullopt},
        {" \u200D\u200E\u0007 ", std::nullopt},
        {"\u200BTitle", "\u200BTitle"},
        {"  Moby-Dick  ", "Moby-Dick"},
    };
    for (const auto& [title, usable] : cases) {
        EXPECT_EQ(AudioBookMetadata::usableTitle(title), usable) << title.value_or("(none)");
    }
}

TEST(AudioBookMetadata, TheLanguageBecomesATagOfLanguageScriptAndRegion) {
    // Language becomes lower case, script capitalized and region upper case. Reading stops at the
    // first piece that does not fit, so "en-1234" keeps "en". Outer spaces and tabs are trimmed,
    // but a line break makes the tag unusable, as does an unknown language such as "qq".
    const std::vector<std::pair<Text, Text>> cases = {
        {" en_us ", "en-US"},
        {"ZH-hant-tw", "zh-Hant-TW"},
        {"es-419", "es-419"},
        {"en-GB-oxendict", "en-GB"},
        {"en--GB", "en"},
        {"en-1234", "en"},
        {"und", std::nullopt},
        {"x-private", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"fr", "fr"},
        {"\tFRA-ca", "fra-CA"},
        {"ger", "ger"},
        {"sr-latn", "sr-Latn"},
        {"en\n", std::nullopt},
        {"qq", std::nullopt},
        {"english", std::nullopt},
        {"e1", std::nullopt},
        {"en-US-x", "en-US"},
        {"en-12", "en"},
    };
    for (const auto& [language, tag] : cases) {
        EXPECT_EQ(AudioBookMetadata::languageTag(language), tag) << language.value_or("(none)");
    }
}

}  // namespace AudioBookTextTests
}  // namespace auren
