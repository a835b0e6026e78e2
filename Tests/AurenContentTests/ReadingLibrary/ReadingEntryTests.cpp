/*
 * Pins the JSON form of a reading entry and of the index that holds entries, along with the
 * entry's state names and output path. The cases start from newEntry(), whose id, time, source and
 * speed do not vary, so whole texts can be compared. They encode that entry, or change a key of
 * its JSON object and decode it again through JSONReader. Failures are observed as text:
 * thrownMessage gives the message of what was thrown, or "no error" when nothing was. The index
 * cases wrap the same entries and show that one bad part refuses the whole list.
 */
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenContent/ReadingLibrary/ReadingIndex.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingEntryTests {

using testing::HasSubstr;
using testsupport::thrownMessage;

// Spelled in upper case because the encoded id is compared with this very text. The parse result
// is dereferenced at once, so the literal has to stay a well-formed UUID.
const UUID entryID = *UUID::parse("6A1D2C3B-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// 2024-06-10 08:15:00.25 UTC.
Date createdAt() { return dateFromUnixSeconds(1'718'007'300) + std::chrono::milliseconds(250); }

// The file name has a space and a capital extension, which shows that the title keeps the name as
// spelled while the source URL writes the space as %20. The quarter second and the speed 1.25 are
// exact in binary, so their decimal text is exact too.
ReadingEntry newEntry(std::optional<std::string> voice = std::nullopt) {
    return ReadingEntry::make(entryID, createdAt(), ReadingSource::file("/books/Moby Dick.PDF"), std::move(voice), 1.25);
}

// A nlohmann::json object keeps its keys sorted, so the result is alphabetical whatever order the
// encoder used, and expected lists must be written sorted.
std::vector<std::string> keysOf(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(ReadingEntry, NewEntryIsTitledByItsSourceQueuedAndWritesOnlyTheRequiredKeys) {
    const ReadingEntry entry = newEntry();
    EXPECT_EQ(entry.title, "Moby Dick.PDF");
    EXPECT_EQ(entry.state, ReadingEntry::State::queued);
    EXPECT_FALSE(entry.resumeOnLaunch);
    const nlohmann::json plain = entry;
    // Optional fields without a value have no key here; a null written for one of them would
    // lengthen this list.
    EXPECT_EQ(keysOf(plain), (std::vector<std::string>{"created", "id", "resumeOnLaunch", "source", "speed", "state",
                                                       "title"}));
    EXPECT_EQ(plain["id"], "6A1D2C3B-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // Seconds since 2001-01-01 UTC.
    EXPECT_DOUBLE_EQ(plain["created"].get<double>(), 1'718'007'300.25 - 978'307'200);
    EXPECT_EQ(plain["state"], "queued");
    const nlohmann::json voiced = newEntry("pocket.alba");
    EXPECT_EQ(voiced["requestedVoice"], "pocket.alba");
    // Seven required keys and requestedVoice make eight, so giving a voice adds that one key and
    // nothing else.
    EXPECT_EQ(voiced.size(), 8u);
}

TEST(ReadingEntry, EveryFieldSurvivesItsJSONForm) {
    ReadingEntry entry = newEntry("pocket.alba");
    // The fraction goes down to single microseconds, so a form that rounded the time to
    // milliseconds would fail the comparison below.
    entry.created = dateFromUnixSeconds(1'718'007'300) + std::chrono::microseconds(123'457);
    entry.voiceIdentifier = "pocket.alba.v2";
    entry.voiceName = "Alba";
    entry.output = "/home/u/Readings/Moby Dick.m4a";
    entry.folder = "/home/u/Readings";
    entry.folderIsDefault = true;
    entry.cache = "/home/u/.cache/reading";
    entry.state = ReadingEntry::State::done;
    entry.message = "One warning.";
    entry.part = 3;
    entry.parts = 12;
    entry.duration = 3600.5;
    entry.chapters = 4;
    entry.resumeOnLaunch = true;
    // False is a value of its own and differs from no value: an encoder that dropped it would lose
    // both the equality and the key count below.
    entry.deletePending = false;
    entry.outputSHA256 = std::string(64, 'a');
    entry.outputIdentity = ExclusivePublisher::FileIdentity{64769, 1234567, 1718007300, 42, "0b4f-uuid"};
    entry.outputAside = "/home/u/Readings/.auren-delete-X/Moby Dick.m4a";
    const std::string text = AurenJSON::encode(nlohmann::json(entry), false);
    EXPECT_EQ(AurenJSON::decode<ReadingEntry>(text), entry);
    // Seven required keys and the sixteen optional fields set above make 23. The count catches a
    // field that the encoder and the equality operator both leave out, which the comparison alone
    // would pass.
    EXPECT_EQ(keysOf(AurenJSON::parse(text)).size(), 23u);
}

TEST(ReadingEntry, DecodingTellsMissingRequiredKeysFromAbsentOptionalOnes) {
    const nlohmann::json full = newEntry();
    struct Case {
        std::string key;
        nlohmann::json value;  // null: the key is removed
        bool decodes;
    };
    // Values are not converted between JSON types: "3" is no part number, "1.0" no speed and 1 no
    // boolean. A whole number is still a number, so an integer creation time decodes. State names
    // are matched with their case, while a lower-case UUID is accepted.
    const std::vector<Case> cases = {
        {"title", nullptr, false},
        {"speed", nullptr, false},
        {"state", nullptr, false},
        {"resumeOnLaunch", nullptr, false},
        {"id", nullptr, false},
        {"id", "not-a-uuid", false},
        {"id", "6a1d2c3b-4e5f-4a6b-8c7d-9e0f1a2b3c4d", true},
        {"message", nullptr, true},
        {"outputIdentity", nullptr, true},
        {"state", "paused", false},
        {"state", "Done", false},
        {"part", "3", false},
        {"speed", "1.0", false},
        {"created", 789'012'345, true},
        {"created", "2024-06-10", false},
        {"folderIsDefault", 1, false},
    };
    for (const auto& c : cases) {
        nlohmann::json changed = full;
        if (c.value.is_null()) changed.erase(c.key);
        else changed[c.key] = c.value;
        const std::string outcome = thrownMessage([&] { (void)JSONReader(changed).decode<ReadingEntry>(); });
        // Compares just whether decoding succeeded, with the message shown on a mismatch; the
        // exact wording is pinned in a later test.
        EXPECT_EQ(outcome == "no error", c.decodes) << c.key << " = " << c.value.dump() << ": " << outcome;
    }
    // An explicit null in an optional key reads like an absent key. The table above cannot express
    // this, since null there removes the key.
    nlohmann::json nullPart = full;
    nullPart["part"] = nullptr;
    EXPECT_EQ(JSONReader(nullPart).decode<ReadingEntry>().part, std::nullopt);
    // A key the decoder does not know is passed over, and the result equals the entry without it.
    nlohmann::json unknown = full;
    unknown["futureField"] = {1, 2};
    EXPECT_EQ(JSONReader(unknown).decode<ReadingEntry>(), newEntry());
}

TEST(ReadingEntry, StatesAndTheirActivity) {
    const std::vector<std::pair<ReadingEntry::State, bool>> states = {
        {ReadingEntry::State::queued, true},  {ReadingEntry::State::rendering, true},
        {ReadingEntry::State::done, false},   {ReadingEntry::State::failed, false},
        {ReadingEntry::State::stopped, false},
    };
    for (const auto& [state, active] : states) {
        ReadingEntry entry = newEntry();
        entry.state = state;
        EXPECT_EQ(entry.isActive(), active) << ReadingEntry::stateName(state);
        // Going from state to name and back must give the same state, so two states can never
        // share a name.
        EXPECT_EQ(ReadingEntry::stateNamed(ReadingEntry::stateName(state)), state);
    }
    EXPECT_EQ(ReadingEntry::stateNamed("cancelled"), std::nullopt);
}

TEST(ReadingEntry, OutputURLExpandsTheHomeFolderAndKeepsTheSpelling) {
    ReadingEntry entry = newEntry();
    EXPECT_EQ(entry.outputURL(), std::nullopt);
    const std::string home = std::getenv("HOME");
    // The last letter is a plain e followed by the combining accent CC 81. The comparison is by
    // bytes, so turning the name into its composed form would fail here, and the path could then
    // miss the file on a file system that tells the two spellings apart.
    entry.output = "~/Readings/Cafe\xCC\x81.m4a";  // a decomposed accent
    EXPECT_EQ(entry.outputURL(), home + "/Readings/Cafe\xCC\x81.m4a");
    entry.output = "/srv/Caf\xC3\xA9.m4a";  // a composed one
    EXPECT_EQ(entry.outputURL(), "/srv/Caf\xC3\xA9.m4a");
}

// The exact text of a new entry and of the index holding it, and the
// messages of the keys read in their own form.
TEST(ReadingEntry, TextOfANewEntryAndRefusalsOfItsOwnForms) {
    // The created value is 1718007300.25 - 978307200 = 739700100.25. One literal pins key order,
    // number format, unescaped slashes and the percent-encoded space together.
    const std::string entryText =
        R"({"created":739700100.25,"id":"6A1D2C3B-4E5F-4A6B-8C7D-9E0F1A2B3C4D","resumeOnLaunch":false,)"
        R"("source":{"file":{"_0":"file:///books/Moby%20Dick.PDF"}},"speed":1.25,"state":"queued",)"
        R"("title":"Moby Dick.PDF"})";
    EXPECT_EQ(AurenJSON::encode(nlohmann::json(newEntry()), false), entryText);
    ReadingIndex index;
    index.entries = {newEntry()};
    // A ReadingIndex that was given nothing but entries already carries its kind and schema
    // version 2.
    EXPECT_EQ(AurenJSON::encode(nlohmann::json(index), false),
              R"({"entries":[)" + entryText + R"(],"kind":"murmel.reading-library","schemaVersion":2})");

    const nlohmann::json full = newEntry();
    struct Case {
        std::string key;
        nlohmann::json value;  // null: the key is removed
        std::string message;
    };
    // A message is the key, a colon and the reason. A missing key, a value of the wrong type and a
    // malformed value of the right type each get their own reason.
    const std::vector<Case> cases = {
        {"id", "not-a-uuid", "id: not a UUID"},
        {"id", 7, "id: expected a string"},
        {"id", nullptr, "id: missing"},
        {"created", "2024-06-10", "created: expected a number"},
        {"created", nullptr, "created: missing"},
        {"state", "paused", "state: not a reading state"},
    };
    for (const auto& c : cases) {
        nlohmann::json changed = full;
        if (c.value.is_null()) changed.erase(c.key);
        else changed[c.key] = c.value;
        EXPECT_EQ(thrownMessage([&] { (void)JSONReader(changed).decode<ReadingEntry>(); }), c.message)
            << c.key << " = " << c.value.dump();
    }
    // The first key of the list that fails is the one named.
    nlohmann::json twoFaults = full;
    // The id is malformed and the title is gone, yet the message names the id. Reading the keys in
    // another order would change which fault is reported.
    twoFaults["id"] = "not-a-uuid";
    twoFaults.erase("title");
    EXPECT_EQ(thrownMessage([&] { (void)JSONReader(twoFaults).decode<ReadingEntry>(); }), "id: not a UUID");
}

TEST(ReadingIndex, FailsAsAWholeWithoutItsVersionOrWithOneBadEntry) {
    // The outer braces become an object because each element is a pair starting with a string; the
    // inner braces hold two objects and therefore become an array.
    const nlohmann::json good = {{"kind", "murmel.reading-library"},
                                 {"schemaVersion", 2},
                                 {"entries", {nlohmann::json(newEntry()), nlohmann::json(newEntry("v"))}}};
    EXPECT_EQ(JSONReader(good).decode<ReadingIndex>().entries.size(), 2u);
    nlohmann::json noVersion = good;
    noVersion.erase("schemaVersion");
    EXPECT_NE(thrownMessage([&] { (void)JSONReader(noVersion).decode<ReadingIndex>(); }), "no error");
    nlohmann::json badEntry = good;
    // The first entry stays valid, so the failure shows that a bad entry is not simply dropped
    // from the list.
    badEntry["entries"][1]["state"] = "paused";
    EXPECT_NE(thrownMessage([&] { (void)JSONReader(badEntry).decode<ReadingIndex>(); }), "no error");
}

TEST(ReadingIndex, FileFormIsPrettySortedWithSlashesAsWritten) {
    ReadingIndex index;
    index.entries = {newEntry()};
    const std::string text = ReadingJSON::encoded(nlohmann::json(index));
    EXPECT_LT(text.find("\"entries\""), text.find("\"kind\""));
    EXPECT_LT(text.find("\"kind\""), text.find("\"schemaVersion\""));
    EXPECT_THAT(text, HasSubstr("\"murmel.reading-library\""));
    EXPECT_THAT(text, HasSubstr("file:///books/Moby%20Dick.PDF"));
    // A line break followed by two spaces is the sign of indented output; the compact form tested
    // above has neither.
    EXPECT_THAT(text, HasSubstr("\n  "));
}

}  // namespace ReadingEntryTests
}  // namespace auren
