/*
 * Checks how the locale lists of two recognizers, speech and dictation, are normalised, merged and
 * searched. Choices generally favour the speech recognizer, with exact matches coming before
 * matches by language alone. The last tests pick a default dictation language and a meeting
 * language from preferred languages and a region, or from environment variables.
 */
#include "AurenCore/Dictation/RecognizerLocales.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace RecognizerLocalesTests {

TEST(RecognizerLocales, ListsAreCanonicalSortedAndUnique) {
    // Underscores and letter case are normalised before duplicates are removed, so four spellings
    // leave two locales.
    const RecognizerLocales locales({"fr_FR", "en-US", "fr-FR", "EN_us"}, {"en_GB"});
    EXPECT_EQ(locales.speech, (std::vector<std::string>{"en-US", "fr-FR"}));
    EXPECT_EQ(locales.dictation, std::vector<std::string>{"en-GB"});
    EXPECT_EQ(RecognizerLocales::unknown(), RecognizerLocales({}, {}));
}

TEST(RecognizerLocales, RetainingKnownLocalesKeepsOnlyWhatTheNewValueLacks) {
    const RecognizerLocales cached({"en-US"}, {"en-US"});
    const RecognizerLocales fresh({}, {"fr-FR"});
    // The merge works per list: the empty speech list is filled from the cached value, while the
    // dictation list keeps its new content and does not gain the cached "en-US".
    const RecognizerLocales merged = fresh.retainingKnownLocales(cached);
    EXPECT_EQ(merged.speech, std::vector<std::string>{"en-US"});
    EXPECT_EQ(merged.dictation, std::vector<std::string>{"fr-FR"});
}

TEST(RecognizerLocales, EmptyCompleteAndTheDictationLocalesOfBothLists) {
    struct Case {
        RecognizerLocales locales;
        bool isEmpty;
        bool isComplete;
        std::vector<std::string> dictationLocales;
    };
    // A value is empty only if both lists are, and complete only if neither is. dictationLocales()
    // is the sorted union, so "en-US" from both lists appears once.
    const Case cases[] = {
        {RecognizerLocales::unknown(), true, false, {}},
        {RecognizerLocales({"en-US"}, {}), false, false, {"en-US"}},
        {RecognizerLocales({}, {"fr-CA"}), false, false, {"fr-CA"}},
        {RecognizerLocales({"fr_FR", "en-US"}, {"en-US", "de"}), false, true, {"de", "en-US", "fr-FR"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.locales.isEmpty(), c.isEmpty);
        EXPECT_EQ(c.locales.isComplete(), c.isComplete);
        EXPECT_EQ(c.locales.dictationLocales(), c.dictationLocales);
    }
}

TEST(RecognizerLocales, TheBackendThatListsALocaleComesBeforeOneOfTheSameLanguage) {
    const RecognizerLocales locales({"fr-FR", "de-DE"}, {"en-US", "fr-CA"});
    const RecognizerLocales both({"en-US"}, {"en-US", "ja-JP"});
    struct Case {
        // A reference, so the locales objects must be declared before the table and outlive it.
        const RecognizerLocales& locales;
        const char* locale;
        std::optional<SpeechBackend> known;
        SpeechBackend backend;
    };
    // The search goes from exact to loose: a listed locale first, then one of the same language,
    // with speech ahead of dictation at each step. "fr-BE" is listed by neither and goes to speech
    // through "fr-FR". Without a match knownBackend() has no value, and backend() answers speech.
    const Case cases[] = {
        {locales, "en-AU", SpeechBackend::dictation, SpeechBackend::dictation},
        {locales, "ja-JP", std::nullopt, SpeechBackend::speech},
        {locales, "", std::nullopt, SpeechBackend::speech},
        // Listed by the dictation recognizer itself, though the speech
        // recognizer has another French.
        {locales, "fr-CA", SpeechBackend::dictation, SpeechBackend::dictation},
        {locales, "FR_ca", SpeechBackend::dictation, SpeechBackend::dictation},
        {locales, "fr-BE", SpeechBackend::speech, SpeechBackend::speech},
        {locales, "de-DE", SpeechBackend::speech, SpeechBackend::speech},
        {both, "en-US", SpeechBackend::speech, SpeechBackend::speech},
        {both, "en-GB", SpeechBackend::speech, SpeechBackend::speech},
        {both, "ja-JP", SpeechBackend::dictation, SpeechBackend::dictation},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.locales.knownBackend(c.locale), c.known) << c.locale;
        EXPECT_EQ(c.locales.backend(c.locale), c.backend) << c.locale;
    }
}

TEST(RecognizerLocales, PreferredDictationTakesTheSpeechRecognizersLocaleOfTheSameLanguage) {
    const RecognizerLocales locales({"fr-FR", "en-US"}, {"en-GB", "fr-CA", "de-DE"});
    struct Case {
        std::vector<std::string> preferredLanguages;
        std::optional<std::string> region;
        const char* expected;
    };
    // A locale is chosen from both lists and then exchanged for a speech locale of the same
    // language if there is one: "en-GB" leads to "en-US". Without a language match the answer is
    // "en-CA", even though neither list has it.
    const Case cases[] = {
        {{"fr"}, "CA", "fr-FR"},      // fr-CA of all, but the speech recognizer has French
        {{"en-GB"}, "GB", "en-US"},
        {{"de"}, "CH", "de-DE"},      // no German for the speech recognizer
        {{"ja"}, std::nullopt, "en-CA"},
        {{}, std::nullopt, "en-CA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(locales.preferredDictation(c.preferredLanguages, c.region), c.expected) << c.expected;
    // With no speech locales there is nothing to exchange for, so the region decides and "fr-CA"
    // stays.
    EXPECT_EQ(RecognizerLocales({}, {"fr-CA", "fr-FR"}).preferredDictation({"fr"}, "CA"), "fr-CA");
    EXPECT_EQ(locales.preferredDictationForSystem({{"LANG", "de_AT.UTF-8"}}), "de-DE");
    // LANGUAGE takes precedence over LANG, so French is chosen and not German.
    EXPECT_EQ(locales.preferredDictationForSystem({{"LANGUAGE", "fr_CA"}, {"LANG", "de_AT.UTF-8"}}), "fr-FR");
}

TEST(RecognizerLocales, MeetingLanguageFollowsTheDictationLanguageElseThePreferredOnesElseTheFirst) {
    const RecognizerLocales locales({"fr-FR", "de-DE", "fr-CA"}, {"en-US"});
    const RecognizerLocales withStandard({"de-DE", "en-CA"}, {});
    struct Case {
        const RecognizerLocales& locales;
        const char* dictation;
        std::vector<std::string> preferredLanguages;
        std::optional<std::string> region;
        std::optional<std::string> expected;
    };
    // Only speech locales qualify. An exact dictation language wins; a bare "fr" uses the region,
    // so "CA" gives "fr-CA". Next come the preferred languages, then "en-CA" if listed, then the
    // first entry. Lists are sorted, so that is "de-DE" although "fr-FR" was passed first.
    const Case cases[] = {
        {locales, "fr-FR", {"de"}, "CA", "fr-FR"},  // the dictation language's own region first
        {locales, "fr", {"de"}, "CA", "fr-CA"},
        {locales, "fr", {}, std::nullopt, "fr-FR"},  // the likely region of French
        {locales, "ja-JP", {"de-CH"}, "CA", "de-DE"},
        // Nothing matches, and en-CA is not a speech locale: the first one.
        {locales, "ja-JP", {"it"}, std::nullopt, "de-DE"},
        {locales, "en-US", {}, std::nullopt, "de-DE"},
        {withStandard, "ja-JP", {"it"}, std::nullopt, "en-CA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.locales.meetingLanguage(c.dictation, c.preferredLanguages, c.region), c.expected) << c.dictation;

    // Without speech locales there is no answer, even if the dictation list has an exact match.
    EXPECT_EQ(RecognizerLocales({}, {"fr-FR"}).meetingLanguage("fr-FR", {"fr"}, "FR"), std::nullopt);
    EXPECT_EQ(locales.meetingLanguageForSystem("ja-JP", {{"LANGUAGE", "de"}, {"LANG", "fr_CA.UTF-8"}}), "de-DE");
    // The region is read from LANG even though its language, Italian, is not used: "CA" turns "fr"
    // into "fr-CA".
    EXPECT_EQ(locales.meetingLanguageForSystem("fr", {{"LANG", "it_CA.UTF-8"}}), "fr-CA");
}

}  // namespace RecognizerLocalesTests
}  // namespace auren
