/*
 * Covers the record that describes a meeting: the one inferred from an audio source, the round
 * trip through JSON, and which fields are required or limited to known strings. The JSON cases
 * start from a minimal document holding just the required keys and the version.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"

namespace auren {
namespace MeetingInfoTests {

using nlohmann::json;

// The default nlohmann object sorts its keys, so callers must list the expected names in
// alphabetical order, not in order of declaration.
std::vector<std::string> keysOf(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, _] : object.items()) keys.push_back(key);
    return keys;
}

// The keys are in alphabetical order without spaces because the round-trip test compares this text
// with compact output byte for byte.
const char* const minimalMeeting =
    R"({"createdAt":"2024-03-05T14:07:09Z","mode":"call","origin":"recorded","othersInRoom":true,)"
    R"("schemaVersion":1,"sessionID":"0A1B2C3D-0000-4000-8000-00000000000A"})";

TEST(MeetingInfo, InferredRecordDependsOnlyOnTheSource) {
    const struct {
        AudioSource source;
        MeetingMode mode;
    } cases[] = {
        {AudioSource::microphone, MeetingMode::inPerson},
        {AudioSource::system, MeetingMode::call},
        {AudioSource::microphoneAndSystem, MeetingMode::call},
    };
    const Date created = dateFromUnixSeconds(1'709'647'629);
    // System audio means a call, with or without the microphone; the microphone alone means in
    // person.
    for (const auto& c : cases) {
        const auto info = MeetingInfo::inferred("S", c.source, created);
        EXPECT_EQ(info.mode, c.mode) << rawValue(c.source);
        // Comparing whole values also proves that the optional fields stay unset and that
        // othersInRoom is false for each source.
        EXPECT_EQ(info, (MeetingInfo{.schemaVersion = 1, .sessionID = "S", .mode = c.mode, .othersInRoom = false,
                                     .origin = MeetingOrigin::recorded, .createdAt = created}));
        EXPECT_EQ(keysOf(json(info)), (std::vector<std::string>{"createdAt", "mode", "origin", "othersInRoom",
                                                                "schemaVersion", "sessionID"}));
    }
}

TEST(MeetingInfo, RoundTripKeepsEveryField) {
    // Each field but schemaVersion is set explicitly, so one that is lost in either direction
    // breaks the equality. A new field belongs here too.
    const MeetingInfo info{.sessionID = "S",
                           .mode = MeetingMode::call,
                           .othersInRoom = true,
                           .applicationBundleID = "org.example.Call",
                           .origin = MeetingOrigin::imported,
                           .importedFileName = "talk.m4a",
                           .expectedSpeakers = 3,
                           .createdAt = dateFromUnixSeconds(1'709'647'629),
                           .languages = std::vector<std::string>{"fr-CA", "en-CA"},
                           .nameSource = MeetingNameSource::generated,
                           .name = "Budget / Q3"};
    const auto text = AurenJSON::encode(info, true);
    // The slash must be written as it is, not as "\/", which JSON also allows.
    EXPECT_NE(text.find("\"Budget / Q3\""), std::string::npos);
    EXPECT_EQ(AurenJSON::decode<MeetingInfo>(text), info);
    // Starting from text shows the reverse: absent optional fields add no keys.
    EXPECT_EQ(AurenJSON::encode(AurenJSON::decode<MeetingInfo>(minimalMeeting), false), minimalMeeting);
}

TEST(MeetingInfo, ClosedTablesRefuseUnknownStringsAndNameSourceKeepsThem) {
    struct Case {
        const char* key;
        json value;  // null: remove the key
        bool reads;
    };
    // A null erases the key, so the first four rows show that origin, mode, createdAt and
    // othersInRoom are required. An unknown mode or origin fails, whereas the name source
    // "calendar" is kept; 2.5 speakers is not a whole number.
    const Case cases[] = {
        {"origin", nullptr, false},       {"mode", nullptr, false},          {"createdAt", nullptr, false},
        {"othersInRoom", nullptr, false}, {"mode", "webinar", false},        {"origin", "copied", false},
        {"mode", "inPerson", true},       {"nameSource", "calendar", true},  {"expectedSpeakers", 2.5, false},
        {"languages", json::array({"en-CA"}), true},
    };
    for (const auto& c : cases) {
        auto document = json::parse(minimalMeeting);
        if (c.value.is_null()) {
            document.erase(c.key);
        } else {
            document[c.key] = c.value;
        }
        if (c.reads) {
            const auto info = JSONReader(document).decode<MeetingInfo>();
            EXPECT_EQ(json(info)[c.key], c.value) << c.key;  // written back as read
        } else {
            EXPECT_THROW(JSONReader(document).decode<MeetingInfo>(), JSONDecodingError) << c.key << " " << c.value;
        }
    }
}

}  // namespace MeetingInfoTests
}  // namespace auren
