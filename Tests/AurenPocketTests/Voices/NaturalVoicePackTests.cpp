/*
 * Pins the voice packs' names, the speech format's constants and a text normaliser that hands its
 * input back. The pack test sends one table of rows through the lookups in both directions; the
 * other two compare values directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenPocket/Synthesis/EngineSpokenForm.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechFormat.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {
namespace NaturalVoicePackTests {

TEST(NaturalVoicePack, NamesItsFolderLanguageAndEngineLanguage) {
    struct Row {
        NaturalVoicePack pack;
        const char* raw;
        const char* code;
        const char* name;
        const char* engine;
    };
    for (const Row& row : {Row{NaturalVoicePack::english, "english", "en", "English", "english"},
                           Row{NaturalVoicePack::french, "french", "fr", "French", "french_24l"}}) {
        EXPECT_EQ(naturalVoicePackRawValue(row.pack), row.raw);
        EXPECT_EQ(naturalVoicePack(row.raw), row.pack);
        EXPECT_EQ(naturalVoicePackLanguageCode(row.pack), row.code);
        EXPECT_EQ(naturalVoicePackLanguageName(row.pack), row.name);
        EXPECT_EQ(naturalVoicePackEngineLanguage(row.pack), row.engine);
    }
    // Lookup takes the exact raw value: a capital letter fails, and so does french_24l, which
    // names the engine's language and not the pack.
    EXPECT_EQ(naturalVoicePack("English"), std::nullopt);
    EXPECT_EQ(naturalVoicePack("french_24l"), std::nullopt);
}

TEST(NaturalSpeechFormat, SeedsAreTheirLettersMostSignificantFirst) {
    EXPECT_EQ(NaturalSpeechFormat::seed, 0x4D55524D454C5F31ull);
    // Differs from the first seed in its last byte alone, 0x31 against 0x32.
    EXPECT_EQ(NaturalSpeechFormat::retakeSeed, 0x4D55524D454C5F32ull);
    EXPECT_EQ(NaturalSpeechFormat::sampleRate, 24000.0);
}

TEST(EngineSpokenForm, GivesTheTextBackInEveryLanguage) {
    const EngineSpokenForm form;
    // A title, a price, a date and a French hour are what a normaliser would usually spell out, so
    // a rewrite would show here.
    const std::string text = "Dr. Smith paid $3.50 on 12/05 – à 9 h.";
    for (const char* language : {"en", "EN-us", "fr", "fr-CA", "de", ""}) {
        EXPECT_EQ(form.normalize(text, language), text) << language;
    }
}

}  // namespace NaturalVoicePackTests
}  // namespace auren
