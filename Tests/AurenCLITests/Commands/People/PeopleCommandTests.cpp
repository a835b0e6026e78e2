/*
 * Checks how typed text becomes a person's ID or a link target, and how a person's voice samples
 * are put into words. The fixture saves five people to a store in a temporary folder, and its
 * tests look texts up there. Refusals are thrown as errors; a small helper turns them into text,
 * so one table can list answers and refusals side by side.
 */
#include "AurenCLI/Commands/People/PeopleCommand.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "Commands/People/PeopleToolHome.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace PeopleCommandTests {

using testsupport::knownPerson;
using testsupport::voiceSample;

// What resolving a text gives: the ID, or the refusal's kind and sentence.
std::string resolved(const std::function<std::string()>& call) {
    // Other exception types pass through and fail the test. The kind is compared along with the
    // sentence, as in "invalidInput: Name a person."
    try {
        return call();
    } catch (const AurenError& error) {
        return std::string(AurenError::caseName(error.kind())) + ": " + error.what();
    }
}

std::string described(const ProfileTarget& target) {
    return (target.kind == ProfileTarget::Kind::newPerson ? "new " : "existing ") + target.value;
}

class PeopleResolution : public ::testing::Test {
protected:
    PeopleResolution() {
        // Bo, whose ID is "sam", has to stay last: a later test drops that ID with pop_back.
        SpeakerProfileDatabase database;
        // "sam" is an ID here, and its key is also that of two names.
        database.profiles = {knownPerson("P-ANNA", "Anna Lee"), knownPerson("p-zoe", "Zo\u00EB"),
                             knownPerson("5A1B2C", "Sam"), knownPerson("P-SAM2", "SAM"),
                             knownPerson("sam", "Bo")};
        store_.update([&](SpeakerProfileDatabase& stored) { stored = database; });
    }

    testsupport::TemporaryFolder folder_;
    SpeakerProfileStore store_{folder_.path() / "Speakers", testsupport::testEnv()};
};

// An ID match comes first: "SAM" gives the ID sam, who is Bo, not one of the two people named Sam.
// Names are compared by a key that ignores case, accents, letter width and extra blanks, so "zoe"
// finds Zoë; a hyphen still counts, so "Anna-Lee" is nobody.
TEST_F(PeopleResolution, APersonIsFoundByIDInAnyCaseElseByTheFoldedNameOfExactlyOnePerson) {
    // The refusal repeats the text trimmed at its ends but with inner blanks as typed, so "Jim
    // Bo" keeps both spaces.
    const std::string none = "invalidInput: There is no person ";
    const std::string hint = "; list people with murmel people list, or use new:NAME to create one.";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"P-ANNA", "P-ANNA"},
        {"  p-anna \n", "P-ANNA"},
        {"P-ZOE", "p-zoe"},
        // An ID in other case wins over the names whose key it has.
        {"SAM", "sam"},
        {"Sam", "sam"},
        // No prefix matching.
        {"5A1", none + "5A1" + hint},
        {"P-ANN", none + "P-ANN" + hint},
        {"zoe", "p-zoe"},
        {"ZOË", "p-zoe"},
        {"ANNA  LEE", "P-ANNA"},
        {"\tanna\t lee ", "P-ANNA"},
        {"Ｂｏ", "sam"},
        {"Anna-Lee", none + "Anna-Lee" + hint},
        {" Jim  Bo ", none + "Jim  Bo" + hint},
        {"  ", "invalidInput: Name a person."},
        {"", "invalidInput: Name a person."},
        {"\n\t", "invalidInput: Name a person."},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(resolved([&] { return PeopleCommand::profileID(text, store_); }), expected) << text;
    }
}

// Without the ID sam, the key matches both Sam and SAM, and neither is picked. An accent is
// ignored for matching but kept in the sentence.
TEST_F(PeopleResolution, TwoPeopleWithOneNameAskForAnIDInStoredOrder) {
    SpeakerProfileDatabase database = store_.load();
    database.profiles.pop_back();  // no ID "sam" any more
    store_.update([&](SpeakerProfileDatabase& stored) { stored = database; });
    EXPECT_EQ(resolved([&] { return PeopleCommand::profileID("  sam ", store_); }),
              "invalidInput: 2 people are named sam; use an ID: 5A1B2C, P-SAM2.");
    EXPECT_EQ(resolved([&] { return PeopleCommand::profileID("S\u00E1m", store_); }),
              "invalidInput: 2 people are named S\u00E1m; use an ID: 5A1B2C, P-SAM2.");
}

// The name after the prefix has its blanks trimmed and collapsed, and is not looked up: "new:Anna
// Lee" is a new person although an Anna Lee is stored. Without the colon, "new" is an ordinary
// name.
TEST_F(PeopleResolution, ALinkTargetIsANewPersonAfterNewInAnyCaseElseAnExistingOne) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"NEW:  Bo  Li ", "new Bo Li"},
        {" new:Anna Lee", "new Anna Lee"},
        {"New:\tZo\u00EB", "new Zo\u00EB"},
        {"new:", "invalidInput: Give the new person's name: new:NAME."},
        {"NeW:   ", "invalidInput: Give the new person's name: new:NAME."},
        {"zoe", "existing p-zoe"},
        {"new", "invalidInput: There is no person new; list people with murmel people list, or use new:NAME to "
                "create one."},
        {" ", "invalidInput: Name a person."},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(resolved([&] { return described(PeopleCommand::target(text, store_)); }), expected) << text;
    }
}

TEST(PeopleResolutionStore, ABlankTextIsRefusedBeforeTheStoreIsReadAndANamedOneMeetsTheStoresError) {
    testsupport::TemporaryFolder folder;
    const SpeakerProfileStore store(folder.path() / "Speakers", testsupport::testEnv());
    std::filesystem::create_directories(store.directory());
    testsupport::writeFile(store.databaseURL(), "{\"schemaVersion\":");
    EXPECT_EQ(resolved([&] { return PeopleCommand::profileID("  ", store); }), "invalidInput: Name a person.");
    EXPECT_EQ(resolved([&] { return described(PeopleCommand::target("new:", store)); }),
              "invalidInput: Give the new person's name: new:NAME.");
    EXPECT_EQ(resolved([&] { return described(PeopleCommand::target("new: Ann", store)); }), "new Ann");
    // rfind with position 0 gives 0 only when the text starts with that phrase, so an unreadable
    // store must not be reported as a missing person.
    EXPECT_NE(resolved([&] { return PeopleCommand::profileID("Ann", store); }).rfind("invalidInput: There is", 0), 0U);
}

TEST(PeopleSamplesText, CountsSpeechConditionsAndWeakSamples) {
    using Condition = RecordingCondition;
    struct Case {
        std::vector<VoiceprintSample> samples;
        std::string text;
    };
    // Seconds are rounded before they are split into units: 42.5 goes up to 43, and 3599.6 becomes
    // 3600, shown as 1:00:00. Samples of 50, 50 and 25 seconds add up to 125, shown as 02:05. When
    // all samples are weak, the word stands without a count.
    const std::vector<Case> cases{
        {{}, "no voice samples"},
        {{voiceSample("a", "M1", 42)}, "1 sample (00:42 of speech; room 1)"},
        {{voiceSample("a", "M1", 42.4)}, "1 sample (00:42 of speech; room 1)"},
        {{voiceSample("a", "M1", 42.5)}, "1 sample (00:43 of speech; room 1)"},
        {{voiceSample("a", "M1", 50), voiceSample("b", "M2", 50, Condition::call, true),
          voiceSample("c", "M3", 25)},
         "3 samples (02:05 of speech; room 2, call 1; 1 weak)"},
        {{voiceSample("a", "M1", 35, Condition::call, true), voiceSample("b", "M2", 35, Condition::call, true)},
         "2 samples (01:10 of speech; call 2; weak)"},
        {{voiceSample("a", "M1", 3599.6)}, "1 sample (1:00:00 of speech; room 1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PeopleCommand::samplesText(knownPerson("P1", "Ann", c.samples)), c.text);
    }
}

}  // namespace PeopleCommandTests
}  // namespace auren
