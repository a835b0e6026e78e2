/*
 * Pins the audio settings of the history: the stored constants, the switch for keeping audio, and
 * the wording of sizes and usage. sizeText() formats a byte count for a locale, and its format
 * reappears inside the sentences of usageText().
 */
#include <gtest/gtest.h>

#include "AurenCore/Dictation/HistoryAudio.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {
namespace HistoryAudioTests {

using nlohmann::json;

TEST(HistoryAudio, KeepsUnlessTurnedOff) {
    EXPECT_EQ(HistoryAudio::defaultsKey, "historyKeepAudio");
    EXPECT_EQ(HistoryAudio::sampleRate, 16000.0);
    EXPECT_EQ(HistoryAudio::bitRate, 32000);

    // Only a JSON false turns keeping off. A missing value, null, 0 or a text such as "no" leaves
    // it on.
    EXPECT_TRUE(HistoryAudio::keeps(std::nullopt));
    EXPECT_TRUE(HistoryAudio::keeps(json("no")));
    EXPECT_TRUE(HistoryAudio::keeps(json(0)));
    EXPECT_TRUE(HistoryAudio::keeps(json(nullptr)));
    EXPECT_TRUE(HistoryAudio::keeps(json(true)));
    EXPECT_FALSE(HistoryAudio::keeps(json(false)));
}

TEST(HistoryAudio, SizeText) {
    const icu::Locale english("en_US");
    // Units step by 1000, not 1024. KB show no decimals, MB one and larger units up to two.
    // Rounding can move a value up a unit: 999'999 bytes would round to 1000 KB and become "1 MB".
    // Negative sizes read like zero.
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {-5, "Zero KB"},
        {0, "Zero KB"},
        {1, "1 byte"},
        {532, "532 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {2500, "2 KB"},  // half to even
        {3500, "4 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},
        {1'000'000, "1 MB"},
        {12'345'678, "12.3 MB"},
        {1'234'567'890, "1.23 GB"},
        {5'000'000'000'000, "5 TB"},
        {INT64_MAX, "9.22 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(HistoryAudio::sizeText(c.bytes, english), c.text) << c.bytes;
    EXPECT_EQ(HistoryAudio::sizeText(12'345'678, icu::Locale("fr_FR")), "12,3 MB");
}

TEST(HistoryAudio, UsageText) {
    const icu::Locale english("en_US");
    // An unknown size differs from 0: it gives the waiting text, whichever way the switch is set.
    // With a known size the switch selects the ending.
    EXPECT_EQ(HistoryAudio::usageText(std::nullopt, true, english), "Checking the space the audio takes\u2026");
    EXPECT_EQ(HistoryAudio::usageText(std::nullopt, false, english), "Checking the space the audio takes\u2026");
    EXPECT_EQ(HistoryAudio::usageText(0, true, english), "No dictation audio is kept yet.");
    EXPECT_EQ(HistoryAudio::usageText(0, false, english), "No dictation audio is kept.");
    EXPECT_EQ(HistoryAudio::usageText(12'345'678, true, english),
              "Dictation audio uses 12.3 MB on this computer. Each file is deleted with its dictation.");
    EXPECT_EQ(HistoryAudio::usageText(532, false, english),
              "Dictation audio uses 532 bytes on this computer. New dictations keep no audio.");
}

}  // namespace HistoryAudioTests
}  // namespace auren
