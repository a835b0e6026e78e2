/*
 * Checks the settings a meeting is started with, from building and cleaning them to their JSON
 * form and the sentences shown about audio sources. Many cases start from one typical record and
 * change a field or two, so an expected value differs from it only where the rule under test
 * applies. Times are fixed instants with an explicit zone, and ICU's default locale is switched
 * for a scope to show that it has no influence. JSON is compared with fixture files in both
 * directions, then read from small texts that are either accepted with defaults or rejected.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingStartSettingsTests {

using nlohmann::json;

// 2024-03-05T08:07:00Z: 09:07 in Paris.
const Date startTime = dateFromUnixSeconds(1709626020);

// The base record for the cases below. It must be one that normalization leaves unchanged, since
// several cases expect it back exactly. Its room flag and microphone are set on purpose, so that
// the cases that clear them have something to clear.
MeetingStartSettings typical() {
    MeetingStartSettings settings;
    settings.name = "Weekly sync";
    settings.source = AudioSource::microphoneAndSystem;
    settings.othersInRoom = true;
    settings.microphone = MicrophoneSelection::builtIn;
    settings.locales = {"fr-CA"};
    settings.screen = ScreenCaptureTarget::main;
    return settings;
}

// Takes the record by value, so the change applies to a copy and one expression can build a case
// in a table.
MeetingStartSettings with(MeetingStartSettings settings, const std::function<void(MeetingStartSettings&)>& change) {
    change(settings);
    return settings;
}

// Sets ICU's default locale for the scope.
class DefaultLocaleScope {
public:
    // The old default is saved in the initializer list, before the body replaces it; saved any
    // later, the new locale would be the one restored.
    explicit DefaultLocaleScope(const char* name) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
        // A fatal assertion can't be used in a constructor because it returns from the function,
        // so a bad locale name is recorded and the test goes on.
        EXPECT_TRUE(U_SUCCESS(status)) << name;
    }
    // The default locale is shared by the whole process, so leaving it changed would affect later
    // tests. Nested scopes unwind in reverse order and end at the original.
    ~DefaultLocaleScope() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    // A copy would restore the locale a second time, at the end of some other scope.
    DefaultLocaleScope(const DefaultLocaleScope&) = delete;
    DefaultLocaleScope& operator=(const DefaultLocaleScope&) = delete;

private:
    icu::Locale previous_;
};

// The fixture folder comes from a macro that the build has to define.
std::string fixture(const std::string& name) {
    return testsupport::readFile(std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "Launch" / name);
}

TEST(MeetingStartSettings, NormalisationKeepsOnlyWhatTheRecorderAccepts) {
    const struct {
        const char* what;
        MeetingStartSettings given;
        MeetingStartSettings expected;
    } cases[] = {
        {"a blank name becomes the dated default",
         with(typical(), [](auto& s) { s.name = " \t\n "; }),
         with(typical(), [](auto& s) { s.name = "Meeting 2024-03-05 09:07"; s.nameIsDefault = true; })},
        {"an empty name too", with(typical(), [](auto& s) { s.name = ""; }),
         with(typical(), [](auto& s) { s.name = "Meeting 2024-03-05 09:07"; s.nameIsDefault = true; })},
        {"a typed name is trimmed", with(typical(), [](auto& s) { s.name = " Budget \n"; }),
         with(typical(), [](auto& s) { s.name = "Budget"; })},
        {"a default name stays default once trimmed",
         with(typical(), [](auto& s) { s.name = " Budget "; s.nameIsDefault = true; }),
         with(typical(), [](auto& s) { s.name = "Budget"; s.nameIsDefault = true; })},
        {"the microphone alone takes no application and nobody else in the room",
         with(typical(),
              [](auto& s) {
                  // The room flag is true in the base record and must become false, while the
                  // built-in microphone stays. The application is dropped even though it is a
                  // valid one, because only system audio can be narrowed to an application.
                  s.source = AudioSource::microphone;
                  s.applicationBundleID = "us.zoom.Zoom";
              }),
         with(typical(), [](auto& s) {
             s.source = AudioSource::microphone;
             s.othersInRoom = false;
         })},
        {"system audio alone takes no microphone and nobody else in the room",
         with(typical(),
              [](auto& s) {
                  // Here the application survives, trimmed of its space and newline, and the
                  // microphone goes instead.
                  s.source = AudioSource::system;
                  s.applicationBundleID = " us.zoom.Zoom\n";
              }),
         with(typical(), [](auto& s) {
             s.source = AudioSource::system;
             s.othersInRoom = false;
             s.microphone.reset();
             s.applicationBundleID = "us.zoom.Zoom";
         })},
        {"both sources keep the room and the microphone",
         with(typical(), [](auto& s) { s.applicationBundleID = "firefox"; }),
         with(typical(), [](auto& s) { s.applicationBundleID = "firefox"; })},
        {"a blank application is none with system audio",
         with(typical(),
              [](auto& s) {
                  // The field is trimmed first and then counts as absent if nothing is left, so no
                  // empty string remains in the result.
                  s.source = AudioSource::system;
                  s.applicationBundleID = "   ";
              }),
         with(typical(), [](auto& s) {
             s.source = AudioSource::system;
             s.othersInRoom = false;
             s.microphone.reset();
         })},
        {"a blank application is none with both sources",
         with(typical(), [](auto& s) { s.applicationBundleID = " \t"; }), typical()},
        {"no speakers", with(typical(), [](auto& s) { s.expectedSpeakers = 0; }), typical()},
        {"a negative count", with(typical(), [](auto& s) { s.expectedSpeakers = -3; }), typical()},
        {"too many speakers", with(typical(), [](auto& s) { s.expectedSpeakers = 21; }), typical()},
        {"one speaker", with(typical(), [](auto& s) { s.expectedSpeakers = 1; }),
         with(typical(), [](auto& s) { s.expectedSpeakers = 1; })},
        {"twenty speakers", with(typical(), [](auto& s) { s.expectedSpeakers = 20; }),
         with(typical(), [](auto& s) { s.expectedSpeakers = 20; })},
        {"languages cleaned, repeats dropped, three kept in order",
         with(typical(), [](auto& s) { s.locales = {" fr_CA ", "en-US", "fr-CA", "de", "es"}; }),
         with(typical(), [](auto& s) { s.locales = {"fr-CA", "en-US", "de"}; })},
        {"blank languages dropped", with(typical(), [](auto& s) { s.locales = {" ", "en-us", ""}; }),
         with(typical(), [](auto& s) { s.locales = {"en-US"}; })},
    };
    // Speaker counts from 1 to 20 are kept and others are removed, not clamped: 21 gives no count
    // rather than 20. For languages, " fr_CA " becomes "fr-CA", the later "fr-CA" is dropped as a
    // repeat, and the limit of three then removes "es". Limiting before removing repeats would
    // leave only two languages.
    for (const auto& c : cases) {
        EXPECT_EQ(c.given.normalized(startTime, "Europe/Paris"), c.expected) << c.what;
    }
}

TEST(MeetingStartSettings, DefaultNameIsTheLocalTimeInTheGivenZoneWhateverTheUsersLocale) {
    // The name uses plain digits and the Gregorian year whatever the locale; a Buddhist calendar
    // would print 2567 for 2024. From 08:07 UTC, Paris adds one hour for 09:07, New York subtracts
    // five for 03:07 and Kolkata adds five and a half for 13:37. An unknown zone falls back to
    // UTC.
    const struct {
        const char* defaultLocale;
        Date now;
        const char* zone;
        const char* expected;
    } cases[] = {
        {"en_US", startTime, "Europe/Paris", "Meeting 2024-03-05 09:07"},
        {"th_TH", startTime, "Europe/Paris", "Meeting 2024-03-05 09:07"},
        {"th_TH@calendar=buddhist;numbers=thai", startTime, "Europe/Paris", "Meeting 2024-03-05 09:07"},
        {"ar_EG", startTime, "Europe/Paris", "Meeting 2024-03-05 09:07"},
        {"en_US", startTime, "America/New_York", "Meeting 2024-03-05 03:07"},
        {"en_US", startTime, "Asia/Kolkata", "Meeting 2024-03-05 13:37"},
        // 23:30Z is already the next day in Paris, and afternoon hours use the 24-hour clock.
        {"en_US", dateFromUnixSeconds(1709681400), "Europe/Paris", "Meeting 2024-03-06 00:30"},
        {"en_US", dateFromUnixSeconds(1709650800), "UTC", "Meeting 2024-03-05 15:00"},
        {"en_US", startTime, "Not/A_Zone", "Meeting 2024-03-05 08:07"},
    };
    for (const auto& c : cases) {
        // Has to be a named variable: an unnamed temporary would restore the old locale before the
        // next line runs.
        const DefaultLocaleScope locale(c.defaultLocale);
        EXPECT_EQ(MeetingStartSettings::defaultName(c.now, c.zone), c.expected) << c.defaultLocale << " " << c.zone;
    }
    // Checks the same independence by way of normalization, which fills a blank name with the
    // default one.
    const DefaultLocaleScope thai("th_TH");
    EXPECT_EQ(with(typical(), [](auto& s) { s.name = " "; }).normalized(startTime, "Europe/Paris").name,
              "Meeting 2024-03-05 09:07");
}

TEST(MeetingStartSettings, GoldenFilesOfAFullAndAMinimalRecord) {
    MeetingStartSettings full;
    // The accented letter and the slash are here because JSON writers may escape either, and the
    // fixture pins down which form is written.
    full.name = "Caf\xC3\xA9 weekly / budget";
    full.source = AudioSource::microphoneAndSystem;
    full.applicationBundleID = "us.zoom.Zoom";
    full.othersInRoom = true;
    full.expectedSpeakers = 4;
    full.microphone = MicrophoneSelection::builtIn;
    full.locales = {"fr-CA", "en-US"};
    full.screen = ScreenCaptureTarget::display;
    full.nameIsDefault = true;
    // Only the name and source are set, so the second fixture shows how the untouched fields are
    // written.
    MeetingStartSettings minimal;
    minimal.name = "Standup";
    minimal.source = AudioSource::microphone;

    const struct {
        const char* file;
        MeetingStartSettings settings;
    } cases[] = {{"meeting-start-settings-full.json", full}, {"meeting-start-settings-minimal.json", minimal}};
    for (const auto& c : cases) {
        const std::string text = fixture(c.file);
        // An empty fixture ends the test here with the file's name, before the comparisons fail
        // less clearly.
        ASSERT_FALSE(text.empty()) << c.file;
        // Text equality is stricter than equal JSON: a change in key order, spacing or escaping
        // fails here even if decoding would still accept it.
        EXPECT_EQ(AurenJSON::encode(c.settings, true), text) << c.file;
        // The reverse direction shows that the stored text loses none of the fields that equality
        // compares.
        EXPECT_EQ(AurenJSON::decode<MeetingStartSettings>(text), c.settings) << c.file;
    }
}

TEST(MeetingStartSettings, ReadingFillsTheOptionalKeysAndIsLenientAboutTheScreenOnly) {
    // An absent or null language list reads as empty, and an absent or null default-name flag
    // reads as false. A screen value that isn't recognized, whether an unknown word, the wrong
    // case, a number or an object, reads as no screen instead of failing the whole record.
    const struct {
        const char* json;
        std::vector<std::string> locales;
        std::optional<ScreenCaptureTarget> screen;
        bool nameIsDefault;
    } cases[] = {
        {R"({"name":"A","source":"mic","othersInRoom":false})", {}, std::nullopt, false},
        {R"({"name":"A","source":"mic","othersInRoom":false,"locales":null,"nameIsDefault":null})", {}, std::nullopt,
         false},
        {R"({"name":"A","source":"mic","othersInRoom":false,"screen":"tv"})", {}, std::nullopt, false},
        {R"({"name":"A","source":"mic","othersInRoom":false,"screen":"Main"})", {}, std::nullopt, false},
        {R"({"name":"A","source":"mic","othersInRoom":false,"screen":3})", {}, std::nullopt, false},
        {R"({"name":"A","source":"mic","othersInRoom":false,"screen":{"display":true}})", {}, std::nullopt, false},
        {R"({"name":"A","source":"mic","othersInRoom":false,"screen":"main","locales":["de"],"nameIsDefault":true})",
         {"de"}, ScreenCaptureTarget::main, true},
    };
    for (const auto& c : cases) {
        const auto settings = AurenJSON::decode<MeetingStartSettings>(c.json);
        EXPECT_EQ(settings.locales, c.locales) << c.json;
        EXPECT_EQ(settings.screen, c.screen) << c.json;
        EXPECT_EQ(settings.nameIsDefault, c.nameIsDefault) << c.json;
        // The single locale is just the first of the list, or none when the list is empty.
        EXPECT_EQ(settings.locale(), c.locales.empty() ? std::nullopt : std::optional<std::string>(c.locales[0]));
    }
}

TEST(MeetingStartSettings, ReadingFailsOnAMissingRequiredKeyAWrongTypeOrAnUnknownCode) {
    // Outside the screen field, a wrong value rejects the record. Codes must match exactly, so
    // "microphone" fails where "mic" is accepted, and 2.5 speakers is an error rather than being
    // rounded. A null is also refused for the required room flag, though the optional fields of
    // the previous test accept it.
    const char* const texts[] = {
        R"({"name":"A","source":"mic","othersInRoom":false,"microphone":"usb"})",
        R"({"name":"A","source":"mic","othersInRoom":false,"microphone":"built-in"})",
        R"({"name":"A","source":"mic"})",
        R"({"name":"A","source":"mic","othersInRoom":null})",
        R"({"source":"mic","othersInRoom":false})",
        R"({"name":"A","othersInRoom":false})",
        R"({"name":"A","source":"microphone","othersInRoom":false})",
        R"({"name":"A","source":"mic","othersInRoom":"false"})",
        R"({"name":7,"source":"mic","othersInRoom":false})",
        R"({"name":"A","source":"mic","othersInRoom":false,"expectedSpeakers":2.5})",
        R"({"name":"A","source":"mic","othersInRoom":false,"applicationBundleID":1})",
        R"({"name":"A","source":"mic","othersInRoom":false,"locales":"fr-CA"})",
        R"({"name":"A","source":"mic","othersInRoom":false,"nameIsDefault":"yes"})",
        R"(["A"])",
    };
    for (const char* text : texts) {
        EXPECT_THROW(AurenJSON::decode<MeetingStartSettings>(text), JSONDecodingError) << text;
    }
}

TEST(MeetingStartSettings, SourceTextsAreTheExactSentences) {
    // The first argument says whether the computer's audio is wanted and the second whether it is
    // allowed. When it isn't wanted, permission makes no difference, so this call and the next
    // give the same sentence.
    EXPECT_EQ(MeetingStartSettings::sourcesDescription(false, true),
              "Microphone only \xE2\x80\x94 the computer's audio is off in Settings \xE2\x80\xBA Meetings.");
    EXPECT_EQ(MeetingStartSettings::sourcesDescription(false, false),
              "Microphone only \xE2\x80\x94 the computer's audio is off in Settings \xE2\x80\xBA Meetings.");
    EXPECT_EQ(MeetingStartSettings::sourcesDescription(true, true), "Microphone and the computer's audio");
    const std::string notAllowed =
        "Recording the microphone only \xE2\x80\x94 allow System audio in Settings to include the computer's sound.";
    EXPECT_EQ(MeetingStartSettings::sourcesDescription(true, false), notAllowed);
    // The notice constant and the description must stay the same sentence, so a change to one has
    // to be made to the other.
    EXPECT_EQ(MeetingStartSettings::systemAudioNotAllowedNotice, notAllowed);
}

TEST(MeetingStartSettings, AppStartsRecordTheComputersAudioOnlyWhenWantedAndAllowed) {
    // Both flags are needed to record the computer's audio. Wanted but not allowed falls back to
    // the microphone with a notice; not wanted gives the microphone silently, because nothing the
    // user asked for is missing.
    const struct {
        bool record;
        bool allowed;
        AudioSource source;
        std::optional<std::string> notice;
    } cases[] = {
        {true, true, AudioSource::microphoneAndSystem, std::nullopt},
        {true, false, AudioSource::microphone, std::string(MeetingStartSettings::systemAudioNotAllowedNotice)},
        {false, true, AudioSource::microphone, std::nullopt},
        {false, false, AudioSource::microphone, std::nullopt},
    };
    for (const auto& c : cases) {
        MeetingStartSettings::AppStart start;
        start.name = "Standup";
        start.recordSystemAudio = c.record;
        start.systemAudioAllowed = c.allowed;
        start.expectedSpeakers = 3;
        start.locales = {"fr-CA", "en-CA"};
        // Fields not set here keep their defaults, so the comparison also shows that an app start
        // adds no screen, no application and no default-name mark.
        MeetingStartSettings expected;
        expected.name = "Standup";
        expected.source = c.source;
        // The room flag follows the source: it is on when the computer's audio is recorded too and
        // off for the microphone alone, which agrees with what normalization allows.
        expected.othersInRoom = c.source == AudioSource::microphoneAndSystem;
        expected.expectedSpeakers = 3;
        expected.microphone = MicrophoneSelection::systemDefault;
        expected.locales = {"fr-CA", "en-CA"};
        const auto settings = MeetingStartSettings::app(start);
        EXPECT_EQ(settings, expected) << c.record << c.allowed;
        // The settings alone can't tell the two microphone-only cases apart, so the wanted flag is
        // passed again. With true the notice appears; with false the same source gives none.
        EXPECT_EQ(MeetingStartSettings::sourceNotice(settings, c.record), c.notice) << c.record << c.allowed;
        EXPECT_EQ(settings.locale(), "fr-CA");
    }
    // A start that asked for system audio alone is no "microphone only" start.
    EXPECT_EQ(MeetingStartSettings::sourceNotice(with(typical(), [](auto& s) { s.source = AudioSource::system; }), true),
              std::nullopt);
}

}  // namespace MeetingStartSettingsTests
}  // namespace auren
