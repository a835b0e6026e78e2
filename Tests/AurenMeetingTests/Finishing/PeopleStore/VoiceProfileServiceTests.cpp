/*
 * Checks how stored people are ordered, looked up and named, and when voice recognition may run.
 * The first tests pass profiles or a database straight to VoiceProfileService; the later ones
 * mostly go through a StoreFolder, whose files are saved normally, left out or deliberately
 * damaged. Reading names or people from a damaged store gives empty answers, and recognition is
 * then refused, so a failed read never turns it on. LogCapture objects are created just before the
 * calls under test, because the expected messages must come from those calls alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "Workspace/People/PeopleStoreFixture.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace VoiceProfileServiceTests {

using namespace PeopleStoreFixture;

// One input list and the ids it must come out as; the name only labels a failure.
struct OrderCase {
    const char* name;
    std::vector<SpeakerProfile> people;
    std::vector<std::string> expected;  // ids
};

// Takes the profile by value, so the caller's person stays unmarked and the call can be nested
// inside an initializer list.
SpeakerProfile self(SpeakerProfile profile) {
    profile.isSelf = true;
    return profile;
}

// No two people in a case tie on time, name and id together, so each expected order is the only
// one possible whatever the input order. In the byte case the three names are equal when case is
// ignored, and the ids decide: "B" is 0x42, "a" is 0x61 and "b" is 0x62, giving B, a, b.
std::vector<OrderCase> orderCases() {
    return {
        {"equal times: names ignore case", {person("b1", "Beta"), person("a1", "alpha")}, {"a1", "b1"}},
        {"names equal but for case: by id", {person("p2", "alpha"), person("p1", "Alpha")}, {"p1", "p2"}},
        {"ids compare by bytes", {person("b", "Ann"), person("B", "ann"), person("a", "ANN")}, {"B", "a", "b"}},
        {"most recently used first, whatever the name",
         {person("a", "alpha", at(0)), person("z", "Zed", at(5)), person("m", "Mia", at(1))},
         {"z", "m", "a"}},
        {"the user keeps its place",
         {self(person("me", "Aaron", at(0))), person("x", "Xena", at(9)), person("b", "Bea", at(0))},
         {"x", "me", "b"}},
    };
}

TEST(VoiceProfileService, SortedPeopleListsMostRecentThenNameIgnoringCaseThenID) {
    // The C locale orders by ASCII code, with case; people are ordered as in
    // the common order there, as in English.
    for (const char* locale : {"en_US", "en_US_POSIX"}) {
        // The scope object has to live through both sorts, as it sets the default locale they run
        // under.
        const DefaultLocaleScope scope(locale);
        for (const auto& c : orderCases()) {
            EXPECT_EQ(idsOf(VoiceProfileService::sortedPeople(c.people)), c.expected) << locale << ": " << c.name;
            // Sorting the reversed list as well shows that the result comes from the comparison
            // and not from an input that happened to be in order.
            std::vector<SpeakerProfile> reversed(c.people.rbegin(), c.people.rend());
            EXPECT_EQ(idsOf(VoiceProfileService::sortedPeople(reversed)), c.expected)
                << locale << ": " << c.name << " (reversed)";
        }
    }
}

// The ids run against the Swedish result: falling back to the id would give 1, 2, so only the
// alphabet can put Zoe first.
TEST(VoiceProfileService, SortedPeopleFollowsTheLocalesAlphabetAndKeepsEqualPeopleInInputOrder) {
    const std::vector<SpeakerProfile> people{person("1", "\u00C5sa"), person("2", "Zoe")};
    {
        const DefaultLocaleScope english("en_US");
        EXPECT_EQ(idsOf(VoiceProfileService::sortedPeople(people)), (std::vector<std::string>{"1", "2"}));
    }
    {
        const DefaultLocaleScope swedish("sv_SE");  // Å comes after Z
        EXPECT_EQ(idsOf(VoiceProfileService::sortedPeople(people)), (std::vector<std::string>{"2", "1"}));
    }
    // Same time, name and id: the sort is stable.
    const auto sorted = VoiceProfileService::sortedPeople({person("p", "Ann"), self(person("p", "ann"))});
    // Both people share the id "p", so isSelf is the one mark that tells them apart. The plain one
    // was given first and must stay first, which also shows that being the user does not affect
    // the order.
    ASSERT_EQ(sorted.size(), 2U);
    EXPECT_FALSE(sorted[0].isSelf);
    EXPECT_TRUE(sorted[1].isSelf);
}

// "5A1F" is stored twice, at index 0 as Ada and at index 2 as Cy. Both the name map and the index
// lookup must settle on Ada, or a name shown for an id could belong to a different profile than
// the one the lookup returns.
TEST(VoiceProfileService, RepeatedIDsAnswerWithTheFirstPersonAndLookupIsExact) {
    SpeakerProfileDatabase database;
    database.profiles = {person("5A1F", "Ada"), person("7", "Bo"), person("5A1F", "Cy")};

    EXPECT_EQ(VoiceProfileService::profileNames(database),
              (std::map<std::string, std::string>{{"5A1F", "Ada"}, {"7", "Bo"}}));
    EXPECT_EQ(VoiceProfileService::profileIndex("5A1F", database), 0U);
    EXPECT_EQ(VoiceProfileService::profileIndex("7", database), 1U);

    // The id differs from a stored one only in case, and must be refused rather than matched. The
    // message repeats the id as it was asked for.
    const auto refusal = testsupport::errorOf([&] { VoiceProfileService::profileIndex("5a1f", database); });
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->kind(), AurenError::Kind::invalidInput);
    EXPECT_STREQ(refusal->what(), "There is no person 5a1f; list people with murmel people list.");
}

// A store without a file counts as empty. Once saved, knownPeople sorts by last use and then name,
// while profileNames returns a map, whose order is that of the ids.
TEST(VoiceProfileService, StoredPeopleComeInDisplayOrderWithTheirNames) {
    const StoreFolder folder;
    EXPECT_TRUE(VoiceProfileService::profileNames(folder.store()).empty());  // no file yet
    EXPECT_TRUE(VoiceProfileService::knownPeople(folder.store()).empty());

    SpeakerProfileDatabase database;
    database.profiles = {person("b", "Beta", at(0)), person("a", "alpha", at(0)), person("n", "Newest", at(3))};
    folder.save(database);

    EXPECT_EQ(idsOf(VoiceProfileService::knownPeople(folder.store())), (std::vector<std::string>{"n", "a", "b"}));
    EXPECT_EQ(VoiceProfileService::profileNames(folder.store()),
              (std::map<std::string, std::string>{{"a", "alpha"}, {"b", "Beta"}, {"n", "Newest"}}));
}

// The JSON breaks off inside a profile, right after a string that must not reach the log.
TEST(VoiceProfileService, ADamagedStoreAnswersNothingAndLogsOnlyTheErrorsCategory) {
    const StoreFolder folder;
    folder.write("profiles.json", "{\"schemaVersion\": 1, \"profiles\": [{\"id\": \"secret name\"");
    std::string category;
    try {
        folder.store().load();
        FAIL() << "the damaged store loaded";
    } catch (const std::exception& error) {
        // The category is taken from the store's own error, before the capture starts, so this
        // direct load adds nothing to the captured messages.
        category = ProcessSpawner::logCategory(error);
    }

    LogCapture capture;
    EXPECT_TRUE(VoiceProfileService::profileNames(folder.store()).empty());
    EXPECT_TRUE(VoiceProfileService::knownPeople(folder.store()).empty());
    EXPECT_FALSE(VoiceProfileService::recognitionAllowed(folder.store()));
    // One message per call, in call order. Comparing the whole list also catches an extra line
    // that would carry the file's content.
    EXPECT_EQ(capture.messages("profiles"),
              (std::vector<std::string>{"Cannot read people: " + category, "Cannot read people: " + category,
                                        "Cannot read whether voices are remembered: " + category}));
}

// The stored name is returned untouched, spaces included, while the account's name is trimmed and
// its inner runs of whitespace become one space: "  Ada \t Lovelace\n" gives "Ada Lovelace". If
// nothing is left, or there is no entry, the answer is "Me".
TEST(VoiceProfileService, OwnNameIsTheStoredUserElseTheAccountsCleanedName) {
    struct Case {
        const char* name;
        std::vector<SpeakerProfile> people;  // none: the store's file is damaged
        std::optional<std::string> account;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"the stored user, name as stored", {person("a", "Ann"), self(person("b", " Bo "))}, "Someone Else", " Bo "},
        {"no user: the account", {person("a", "Ann")}, "  Ada \t Lovelace\n", "Ada Lovelace"},
        {"a blank account", {person("a", "Ann")}, " \t ", "Me"},
        {"no account entry", {}, std::nullopt, "Me"},
        {"an unreadable store: the account", {}, "Ada", "Ada"},
    };
    for (const auto& c : cases) {
        const StoreFolder folder;
        if (c.people.empty()) {
            // Valid JSON, but an array where the store keeps an object, so it cannot be read as a
            // database.
            folder.write("profiles.json", "[]");
        } else {
            SpeakerProfileDatabase database;
            database.profiles = c.people;
            folder.save(database);
        }
        LogCapture capture;
        EXPECT_EQ(VoiceProfileService::ownName(folder.store(), [&] { return c.account; }), c.expected) << c.name;
        // Falling back to the account is silent even for the unreadable store, unlike profileNames
        // and knownPeople, which log the failure.
        EXPECT_TRUE(capture.lines().empty()) << c.name;
    }
}

TEST(VoiceProfileService, AccountFullNameIsTheFirstFieldOfThePasswordEntrysComment) {
    // Whatever the account is named here, the name never carries the
    // entry's further comma-separated fields.
    const auto name = VoiceProfileService::accountFullName();
    // The result depends on the machine running the tests, and an account may have no name at all,
    // so only a present name is checked.
    if (name) {
        EXPECT_EQ(name->find(','), std::string::npos);
    }
    // With no stored user and the real account lookup, the fallback still has to leave some name.
    EXPECT_FALSE(VoiceProfileService::ownName(StoreFolder().store()).empty());
}

// Each call makes one complete journal line with its newline, so requests and steps can be joined
// with + into a journal.
std::string pending(const std::string& id, const std::string& kind) {
    return R"({"schemaVersion":1,"id":")" + id + R"(","kind":")" + kind + R"(","profileID":"p1","state":"pending"})" +
           "\n";
}

// A later state of a request; it carries no kind and belongs to the pending line with the same id.
std::string step(const std::string& id, const std::string& state) {
    return R"({"schemaVersion":1,"id":")" + id + R"(","state":")" + state + "\"}\n";
}

// A forget blocks recognition from its pending line until a "cleaned" or "done" step with its id.
// With f1 and f2 pending and only f1 cleaned, f2 still blocks. A pending merge does not block, and
// a line with a newer schemaVersion counts as unfinished.
TEST(VoiceProfileService, RecognitionWaitsForEveryUnfinishedForgetButMerges) {
    struct Case {
        const char* name;
        std::optional<std::string> journal;  // none: no journal file
        bool allowed;
    };
    const std::vector<Case> cases{
        {"no journal", std::nullopt, true},
        {"a profile forget, meetings not cleaned", pending("f1", "profile"), false},
        {"a session forget, meetings not cleaned", pending("f1", "session"), false},
        {"a merge, meetings not cleaned", pending("m1", "merge"), true},
        {"a profile forget whose meetings are cleaned", pending("f1", "profile") + step("f1", "cleaned"), true},
        {"a finished forget", pending("f1", "profile") + step("f1", "done"), true},
        {"cleaned is per request",
         pending("f1", "profile") + pending("f2", "all") + step("f1", "cleaned"), false},
        {"a line of a newer version", R"({"schemaVersion":2,"id":"f9","state":"pending"})" "\n", false},
    };
    for (const auto& c : cases) {
        const StoreFolder folder;
        // The default database remembers voices, so the journal alone decides each case.
        folder.save(SpeakerProfileDatabase{});
        if (c.journal) folder.write("forget-journal.jsonl", *c.journal);
        LogCapture capture;
        EXPECT_EQ(VoiceProfileService::recognitionAllowed(folder.store()), c.allowed) << c.name;
        // Refusing because of a pending forget is a normal answer, not a read failure, so nothing
        // is logged.
        EXPECT_TRUE(capture.messages("profiles").empty()) << c.name;
    }
}

TEST(VoiceProfileService, RecognitionIsOffWithoutRememberedVoicesOrAReadableJournal) {
    const StoreFolder folder;
    // A folder where the journal belongs: reading it fails.
    std::filesystem::create_directories(folder.store().forgetJournalURL());

    // This database settles the answer by itself. Had the journal been read first, the folder in
    // its place would have caused a log line.
    SpeakerProfileDatabase forgetting;
    forgetting.rememberVoices = false;
    LogCapture quiet;
    EXPECT_FALSE(VoiceProfileService::recognitionAllowed(forgetting, folder.store()));
    EXPECT_TRUE(quiet.lines().empty()) << "the journal is not read when voices are not remembered";

    std::string category;
    try {
        folder.store().forgetState();
        FAIL() << "the journal was read";
    } catch (const std::exception& error) {
        category = ProcessSpawner::logCategory(error);
    }
    LogCapture capture;
    // Now voices are remembered, so the journal has to be read; the failure is logged and answered
    // with false instead of being thrown.
    EXPECT_FALSE(VoiceProfileService::recognitionAllowed(SpeakerProfileDatabase{}, folder.store()));
    EXPECT_EQ(capture.messages("profiles"),
              (std::vector<std::string>{"Cannot read whether voices are remembered: " + category}));
}

}  // namespace VoiceProfileServiceTests
}  // namespace auren
