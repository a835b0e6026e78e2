/*
 * Checks the row that stands for one session in a listing: its JSON form, the title it shows, the
 * fields derived from its name and the texts of its states. Most tests take `plainRow`, change a
 * few fields and compare the result. The row's generated summary record takes part in the title
 * and in equality but is kept out of the JSON, and separate tests hold each side of that.
 * `LanguageWork`, a part of the row, is also tested on its own for its message and for reading
 * back.
 */
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

#include <gtest/gtest.h>

#include <set>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {
namespace SessionSummaryTests {

SessionSummary plainRow() {
    SessionSummary row;
    row.id = "20240305-090700-abcd";
    row.directory = "/srv/sessions/20240305-090700-abcd.auren";
    row.name = "Weekly sync";
    // 2024-03-05 09:07:00 UTC, the moment the golden row below spells out.
    row.createdAt = dateFromUnixSeconds(1'709'629'620);
    row.state = SessionState::complete;
    row.manifestStatus = "complete";
    row.liveness = RecorderLiveness::exited;
    // This comes last because `naming` derives the name source and the manifest name from the name
    // already set. A test that changes `name` afterwards has to set the name source itself.
    return SessionSummary::naming(row);
}

std::set<std::string> keysOf(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

// False flags and zero counts are written like other values, while an optional without a value
// leaves out its key altogether.
TEST(SessionSummaryJSON, rowWithoutOptionalsHasExactlyTheAlwaysWrittenKeys) {
    const std::set<std::string> expected{"id",           "directory",       "name",         "createdAt",
                                         "source",       "origin",          "state",        "manifestStatus",
                                         "savedSeconds", "chunkCount",      "transcriptRefused", "speakerState",
                                         "hasSpeakerEdits", "liveness",     "bytes",        "derivedBytes",
                                         "audioDeleted", "nameSource",      "manifestName"};
    // A key typed twice above would vanish in the set, and this count would show it.
    ASSERT_EQ(expected.size(), 19u);
    EXPECT_EQ(keysOf(nlohmann::json(plainRow())), expected);
}

// The 19 fixed keys and the 12 optionals set here make 31. The summary record is a thirteenth
// optional that must not add a key.
TEST(SessionSummaryJSON, everyOptionalPresentGivesThirtyOneKeysAndNeverTheSummaryRecord) {
    SessionSummary row = plainRow();
    row.transcriptID = "t1";
    row.transcriptProblem = "p";
    row.labelMessage = "m";
    row.runID = "r";
    row.labelsReadyAt = dateFromUnixSeconds(5);
    row.phase = RecorderPhase::exited;
    row.pid = 42;
    row.languageWork = LanguageWork{{"fr"}, false, true};
    row.metadataProblem = "a";
    row.exportsProblem = "b";
    row.jobInProgress = "c";
    row.summaryProblem = "d";
    row.generatedSummary = MeetingSummaryRecord{.transcriptID = "t1", .title = "Planning"};
    const nlohmann::json object(row);
    EXPECT_EQ(object.size(), 31u);
    EXPECT_FALSE(object.contains("generatedSummary"));
    // Searching the whole text also finds the title if it were written under another key or deeper
    // inside.
    EXPECT_EQ(AurenJSON::encode(object, false).find("Planning"), std::string::npos);
    EXPECT_EQ(object["languageWork"], nlohmann::json::parse(R"({"languages":["fr"],"labelsEdited":false,"ready":true})"));
}

// Pins the exact text, with keys in alphabetical order. The directory becomes a file URL that ends
// in a slash, with its space written as %20 and the two bytes of the accented letter as %C3%A9.
// The time is in UTC, and the audio source is written as "mic+system", not by its name in the
// code.
TEST(SessionSummaryJSON, goldenRowSpellsValuesAsTheListingPrintsThem) {
    SessionSummary row = plainRow();
    row.directory = "/srv/a b/\xC3\xA9.auren";
    row.source = AudioSource::microphoneAndSystem;
    row.origin = MeetingOrigin::imported;
    row.savedSeconds = 90.5;
    row.chunkCount = 3;
    row.bytes = 1234;
    row.derivedBytes = 34;
    row.speakerState = SpeakerLabelState::notLabelled;
    const std::string expected =
        R"({"audioDeleted":false,"bytes":1234,"chunkCount":3,"createdAt":"2024-03-05T09:07:00Z",)"
        R"("derivedBytes":34,"directory":"file:///srv/a%20b/%C3%A9.auren/","hasSpeakerEdits":false,)"
        R"("id":"20240305-090700-abcd","liveness":"exited","manifestName":"Weekly sync",)"
        R"("manifestStatus":"complete","name":"Weekly sync","nameSource":"user","origin":"imported",)"
        R"("savedSeconds":90.5,"source":"mic+system","speakerState":"notLabelled","state":"complete",)"
        R"("transcriptRefused":false})";
    EXPECT_EQ(AurenJSON::encode(nlohmann::json(row), false), expected);
}

// Edited labels lead to the --force advice whether or not the work is ready. Without edits there
// is a message only when the work is ready, and otherwise none. The verb follows the number of
// languages: "French is", "French and German are".
TEST(LanguageWorkMessage, tableOfCases) {
    const std::string choose = " Choose Label Speakers to detect the languages again.";
    const std::string force =
        " Speaker labels were edited, so Label Speakers does not detect the languages again. To detect them and "
        "label speakers again (names carry over), run murmel session languages with --force.";
    struct Case {
        LanguageWork work;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {{{"fr"}, false, true}, "French is missing from the transcript." + choose},
        {{{"fr", "de"}, false, true}, "French and German are missing from the transcript." + choose},
        {{{"fr"}, true, true}, "French is missing from the transcript." + force},
        {{{"fr", "de"}, true, false}, "French and German are missing from the transcript." + force},
        {{{"fr"}, false, false}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.work.message(), testCase.message) << testCase.work.languages.size();
    }
}

TEST(LanguageWorkJSON, readsBackAndRequiresEveryKey) {
    const LanguageWork work{{"fr", "de"}, true, false};
    EXPECT_EQ(AurenJSON::decode<LanguageWork>(AurenJSON::encode(nlohmann::json(work), false)), work);
    // Each text lacks one of the three keys in turn, so a default filled in for any of them would
    // fail here.
    for (const char* text : {R"({"languages":[],"labelsEdited":true})", R"({"labelsEdited":true,"ready":true})",
                             R"({"languages":[],"ready":true})"}) {
        EXPECT_ANY_THROW(AurenJSON::decode<LanguageWork>(text)) << text;
    }
}

// A generated title is current when the row has a transcript, the record belongs to that same
// transcript and the title is not empty. Being current does not make it the shown title: in the
// first case it is current, yet the name the user gave is still shown.
TEST(SessionSummaryTitle, displayTitleTableOfCases) {
    struct Case {
        const char* label;
        MeetingNameSource source;
        std::optional<std::string> transcriptID;
        std::optional<MeetingSummaryRecord> record;
        std::string expected;
        bool current;
    };
    const Case cases[] = {
        {"user name beats a current title", MeetingNameSource::user, "t1",
         MeetingSummaryRecord{.transcriptID = "t1", .title = "Budget"}, "Meeting", true},
        {"default name gives way", MeetingNameSource::defaultName, "t1",
         MeetingSummaryRecord{.transcriptID = "t1", .title = "Budget"}, "Budget", true},
        {"generated name gives way", MeetingNameSource::generated, "t1",
         MeetingSummaryRecord{.transcriptID = "t1", .title = "Budget"}, "Budget", true},
        {"title of another transcript", MeetingNameSource::defaultName, "t2",
         MeetingSummaryRecord{.transcriptID = "t1", .title = "Budget"}, "Meeting", false},
        {"empty title", MeetingNameSource::defaultName, "t1", MeetingSummaryRecord{.transcriptID = "t1", .title = ""},
         "Meeting", false},
        {"row without transcript", MeetingNameSource::defaultName, std::nullopt,
         MeetingSummaryRecord{.transcriptID = "", .title = "Budget"}, "Meeting", false},
        {"no record", MeetingNameSource::defaultName, "t1", std::nullopt, "Meeting", false},
    };
    for (const auto& testCase : cases) {
        SessionSummary row = plainRow();
        row.name = "Meeting";
        // Set by hand because `plainRow` has already marked its own name as the user's.
        row.nameSource = testCase.source;
        row.transcriptID = testCase.transcriptID;
        row.generatedSummary = testCase.record;
        EXPECT_EQ(row.displayTitle(), testCase.expected) << testCase.label;
        EXPECT_EQ(row.currentGeneratedTitle().has_value(), testCase.current) << testCase.label;
    }
}

// Without a given source the name itself decides. "Imported meeting", "Meeting" with spaces around
// it and "Meeting" followed by a date and time count as default names, but "Meetings" does not, so
// sharing the first letters is not enough. A given source wins over this. The manifest name falls
// back to the name exactly as it stands, spaces included.
TEST(SessionSummaryConstruction, nameCompanionsFollowTheNameUnlessGiven) {
    struct Case {
        std::string name;
        std::optional<MeetingNameSource> given;
        std::optional<std::string> manifestName;
        MeetingNameSource expectedSource;
        std::string expectedManifestName;
    };
    const Case cases[] = {
        {"Imported meeting", std::nullopt, std::nullopt, MeetingNameSource::defaultName, "Imported meeting"},
        {"  Meeting ", std::nullopt, std::nullopt, MeetingNameSource::defaultName, "  Meeting "},
        {"Meeting 2024-03-05 09:07", std::nullopt, std::nullopt, MeetingNameSource::defaultName,
         "Meeting 2024-03-05 09:07"},
        {"Budget review", std::nullopt, "Meeting", MeetingNameSource::user, "Meeting"},
        {"Imported meeting", MeetingNameSource::user, std::nullopt, MeetingNameSource::user, "Imported meeting"},
        {"Meetings", std::nullopt, std::nullopt, MeetingNameSource::user, "Meetings"},
    };
    for (const auto& testCase : cases) {
        // Starts from an empty row, so no earlier call of `naming` has filled in the fields under
        // test.
        SessionSummary row;
        row.name = testCase.name;
        const SessionSummary named = SessionSummary::naming(row, testCase.given, testCase.manifestName);
        EXPECT_EQ(named.nameSource, testCase.expectedSource) << testCase.name;
        EXPECT_EQ(named.manifestName, testCase.expectedManifestName) << testCase.name;
    }
}

// The listing's JSON cannot show this difference, so equality has to.
TEST(SessionSummaryConstruction, rowsDifferingOnlyInTheSummaryRecordAreNotEqual) {
    SessionSummary a = plainRow();
    SessionSummary b = a;
    EXPECT_EQ(a, b);
    b.generatedSummary = MeetingSummaryRecord{.transcriptID = "t1", .title = "x"};
    EXPECT_NE(a, b);
    // Now both rows hold a record and differ in the title alone, which shows that contents are
    // compared, not just presence.
    a.generatedSummary = MeetingSummaryRecord{.transcriptID = "t1", .title = "y"};
    EXPECT_NE(a, b);
}

// The conversion depends on letter case, and an unknown text gives no value instead of a fallback
// state.
TEST(SessionSummaryStates, rawTextsConvertExactly) {
    EXPECT_EQ(fromRawValue<SessionState>("damaged"), SessionState::damaged);
    EXPECT_EQ(fromRawValue<SessionState>("Damaged"), std::nullopt);
    EXPECT_EQ(fromRawValue<SpeakerLabelState>("notLabelled"), SpeakerLabelState::notLabelled);
    EXPECT_EQ(fromRawValue<SpeakerLabelState>("notlabelled"), std::nullopt);
    EXPECT_EQ(rawValue(SpeakerLabelState::unreadable), "unreadable");
}

}  // namespace SessionSummaryTests
}  // namespace auren
