/*
 * Checks the texts and the rules of the People pane without showing a window. Small people and
 * samples from the harness go into functions that return strings or plain values, which are
 * compared directly. The text tests cover counts, lengths and the status note; the control tests
 * cover what is enabled and which row is selected after a read.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/MainWindow/People/PeopleControls.hpp"
#include "AurenAppModel/MainWindow/People/PeopleTexts.hpp"
#include "MainWindow/People/PeoplePaneHarness.hpp"

namespace auren {
namespace PeopleTextsTests {

using apptests::peoplePerson;
using apptests::peopleSample;

TEST(PeopleTexts, SummariesAndSpeechCells) {
    struct Case {
        const char* name;
        std::vector<VoiceprintSample> samples;
        std::string summary;
    };
    // The speech time appears as soon as one sample is not weak: 40 weak and 20 normal seconds
    // give 01:00, and 75 seconds give 01:15. When all are weak, the word "weak" takes its place.
    const std::vector<Case> cases{
        {"no samples", {}, "no samples"},
        {"two weak", {peopleSample("a", "A", 3, true), peopleSample("b", "B", 4, true)}, "2 \u00b7 weak"},
        // The weak sample's speech counts in the sum.
        {"one weak of 40 s, one of 20 s", {peopleSample("a", "A", 40, true), peopleSample("b", "B", 20)},
         "2 \u00b7 01:00"},
        {"one normal", {peopleSample("a", "A", 75)}, "1 \u00b7 01:15"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(PeopleTexts::summary(peoplePerson("P", "Ann", 0, each.samples)), each.summary) << each.name;
    }
    // Unlike the summary, the cell of a single sample keeps its time and adds the mark for a weak
    // one.
    EXPECT_EQ(PeopleTexts::speech(peopleSample("a", "A", 40, true)), "00:40 \u00b7 weak");
    EXPECT_EQ(PeopleTexts::speech(peopleSample("a", "A", 20)), "00:20");
}

TEST(PeopleTexts, QuestionsCountTheSamples) {
    // Without samples the question drops that part altogether; with 1 it uses the singular and
    // with 3 the plural.
    EXPECT_EQ(PeopleTexts::rememberOffQuestion(0), "Also forget the voice data of every meeting?");
    EXPECT_EQ(PeopleTexts::rememberOffQuestion(1),
              "Also forget the 1 saved voice sample and the voice data of every meeting?");
    EXPECT_EQ(PeopleTexts::rememberOffQuestion(3),
              "Also forget the 3 saved voice samples and the voice data of every meeting?");
    EXPECT_EQ(PeopleTexts::forgetPersonText(1),
              "Murmel forgets this person and their 1 voice sample. Meetings keep the name they were given. This "
              "cannot be undone.");
    // Here zero is written out and takes the plural, unlike in the question above.
    EXPECT_EQ(PeopleTexts::forgetAllText(0),
              "Murmel forgets 0 voice samples and the voice data of every meeting in the Murmel sessions folder. "
              "People and the names in your meetings stay. This cannot be undone.");
}

TEST(PeopleTexts, TheNoteOnlyForAResetCalibration) {
    SpeakerProfileDatabase database;
    // A new database has no reset date, so there is no note, which differs from an empty text.
    EXPECT_EQ(PeopleTexts::derivedNote(database), std::nullopt);
    database.calibrationResetAt = apptests::peopleDay;
    EXPECT_EQ(PeopleTexts::derivedNote(database), std::optional<std::string>(PeopleTexts::calibrationOff));
}

TEST(PeopleControls, TheRulesFollowTheSelectionAndTheChange) {
    SpeakerProfileDatabase database;
    const std::vector<SpeakerProfile> people{peoplePerson("P1", "Ann", 5, {}, true), peoplePerson("P2", "Bo", 1)};

    // The user's mark is in the name and the merge menu, not in the titles.
    const PeopleControls you = PeopleControls::decide(database, people, 0, false);
    EXPECT_EQ(you.name, "Ann (you)");
    EXPECT_EQ(you.nameToolTip, std::optional<std::string>("Ann (you)"));
    EXPECT_EQ(you.suggestTitle, "Suggest Ann in new meetings");
    EXPECT_EQ(you.forgetTitle, "Forget Ann\u2026");
    // peoplePerson does not set recognitionEnabled, so the tick shows the profile's default, off.
    EXPECT_FALSE(you.suggestTicked);
    EXPECT_TRUE(you.mergeEnabled && you.renameEnabled && you.forgetEnabled && you.suggestEnabled);
    const PeopleControls bo = PeopleControls::decide(database, people, 1, false);
    // The selected person is left out. An item pairs the shown name with the id, so people of the
    // same name remain distinct.
    EXPECT_EQ(bo.mergeItems, (std::vector<PeopleControls::MergeItem>{{"Ann (you)", "P1"}}));

    // Nobody selected: every person in the menu, the person's controls off.
    const PeopleControls none = PeopleControls::decide(database, people, std::nullopt, false);
    EXPECT_EQ(none.name, "No person selected");
    EXPECT_EQ(none.nameToolTip, std::nullopt);
    EXPECT_EQ(none.suggestTitle, "Suggest in new meetings");
    EXPECT_EQ(none.forgetTitle, "Forget\u2026");
    // With nobody selected the box is ticked but disabled, so the tick says nothing about a stored
    // person.
    EXPECT_TRUE(none.suggestTicked);
    EXPECT_FALSE(none.suggestEnabled || none.renameEnabled || none.forgetEnabled || none.mergeEnabled);
    EXPECT_EQ(none.mergeItems.size(), 2U);
    // A row past the list counts as none.
    EXPECT_EQ(PeopleControls::decide(database, people, 7, false), none);

    // One person: nobody to merge into.
    const PeopleControls alone = PeopleControls::decide(database, {people[1]}, 0, false);
    EXPECT_TRUE(alone.mergeItems.empty());
    EXPECT_FALSE(alone.mergeEnabled);

    // While a change runs nothing but the lists may be used.
    database.rememberVoices = false;
    // The ticks still follow the database while a change runs: rememberVoices is off, so its box
    // is clear as well as disabled.
    const PeopleControls busy = PeopleControls::decide(database, people, 0, true);
    EXPECT_FALSE(busy.rememberTicked);
    EXPECT_FALSE(busy.rememberEnabled || busy.forgetAllEnabled || busy.renameEnabled || busy.suggestEnabled ||
                 busy.forgetEnabled || busy.mergeEnabled);
}

TEST(PeopleControls, TheSelectionAfterARead) {
    const std::vector<SpeakerProfile> people{peoplePerson("P2", "Bo", 9), peoplePerson("P1", "Ann", 5)};
    struct Case {
        const char* name;
        // The id of the person selected before the read, which is looked up first because rows may
        // have moved.
        std::optional<std::string> noted;
        // The row selected before the read, used when the noted person is not in the new list.
        std::optional<std::size_t> current;
        std::vector<SpeakerProfile> people;
        std::optional<std::size_t> chosen;
    };
    // The order of the rules is id, then row, then first. P1 is found in row 1 although row 0 was
    // selected; P9 is gone, so row 1 stays, while row 4 of a list of two falls back to 0. An empty
    // list gives no row, whatever was noted.
    const std::vector<Case> cases{
        {"the noted person moved down", "P1", 0, people, 1},
        {"the noted person is gone: the row stays", "P9", 1, people, 1},
        {"nothing selected: the first", std::nullopt, std::nullopt, people, 0},
        {"the row is past the list: the first", "P9", 4, people, 0},
        {"an empty list", "P1", 0, {}, std::nullopt},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(PeopleControls::selectionAfterRead(each.noted, each.people, each.current), each.chosen) << each.name;
    }
}

}  // namespace PeopleTextsTests
}  // namespace auren
