/*
 * Checks that one list of fields is enough to write a record as JSON and to read it back, both
 * through a tree and through the direct writer and stream reader. Small record types stand for the
 * kinds of members: required, optional, nested, renamed, written in a form of their own, and
 * filled with a fallback. Each has a constexpr field list, and thin functions next to the type
 * hand that list to JSONFields. The tests then go through AurenJSON and compare exact texts,
 * records and refusal messages, so a change in key order, number form or wording shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {
namespace JSONFieldsTests {

using nlohmann::json;

// Used both as an array element and as an optional member, so that nesting and paths such as
// points.0.at are exercised.
struct FieldsTestPoint {
    double at = 0;
    std::optional<std::string> note;
    // Compares all members, which lets the tests check a record read back with a single equality.
    bool operator==(const FieldsTestPoint&) const = default;
};

struct FieldsTestTrack {
    std::string name;
    std::int32_t index = 0;
    std::optional<double> gain;
    std::vector<FieldsTestPoint> points;
    std::optional<FieldsTestPoint> peak;
    // Written under the key "shown", unlike the other members, whose keys are their own names.
    std::string shownName;
    bool operator==(const FieldsTestTrack&) const = default;
};

// The list has to be a constant expression because the direct writer takes it as a template
// argument.
constexpr auto fieldsTestPointFields = AUREN_JSON_FIELDS(FieldsTestPoint, at, note);
// The macro uses the member's name as its key, so a member with another key is joined on as a
// separate JSONField. The list starts with points and is deliberately not in alphabetical order,
// while the written text has to be.
constexpr auto fieldsTestTrackFields =
    std::tuple_cat(AUREN_JSON_FIELDS(FieldsTestTrack, points, name, index, gain, peak),
                   std::tuple{JSONField<FieldsTestTrack, std::string>{"shown", &FieldsTestTrack::shownName}});

// The JSON library finds to_json by argument-dependent lookup, so these functions must stay in the
// namespace of their types. They all pass on the same list, which keeps the keys written and the
// keys read from drifting apart.
void to_json(json& j, const FieldsTestPoint& value) { JSONFields::encode(j, value, fieldsTestPointFields); }
void fromJSON(const JSONReader& reader, FieldsTestPoint& out) { JSONFields::decode(reader, out, fieldsTestPointFields); }
void to_json(json& j, const FieldsTestTrack& value) { JSONFields::encode(j, value, fieldsTestTrackFields); }
void fromJSON(const JSONReader& reader, FieldsTestTrack& out) { JSONFields::decode(reader, out, fieldsTestTrackFields); }
void writeJSON(JSONWriter& writer, const FieldsTestPoint& value) {
    JSONFields::write<fieldsTestPointFields>(writer, value);
}
void writeJSON(JSONWriter& writer, const FieldsTestTrack& value) {
    JSONFields::write<fieldsTestTrackFields>(writer, value);
}
void readJSONMembers(JSONMembers& members, FieldsTestPoint& value) {
    JSONFields::offer(members, value, fieldsTestPointFields);
}
void readJSONMembers(JSONMembers& members, FieldsTestTrack& value) {
    JSONFields::offer(members, value, fieldsTestTrackFields);
}

// Calls to_json itself, so that encoding gets a finished tree and not the record. That gives the
// direct writer an independent text to be measured against.
json fieldsTestTree(const FieldsTestTrack& track) {
    json j;
    to_json(j, track);
    return j;
}

// Required keys always, optional ones only when present, sorted whatever
// the order of the list, and the same record read back.
TEST(JSONFields, ARecordIsWrittenByItsFieldListAndReadBackEqual) {
    // The missing gain, the second point without a note and the peak without one must leave no key
    // behind, not a null.
    FieldsTestTrack track{.name = "Mic",
                          .index = 2,
                          .gain = std::nullopt,
                          .points = {{.at = 1.5, .note = "start"}, {.at = 3}},
                          .peak = FieldsTestPoint{.at = 2},
                          .shownName = "Microphone"};
    const std::string text = AurenJSON::encode(fieldsTestTree(track), false);
    // Doubles keep their decimal point even when whole, so 3 is written as 3.0, while the integer
    // index stays 2.
    EXPECT_EQ(text, R"({"index":2,"name":"Mic","peak":{"at":2.0},"points":[{"at":1.5,"note":"start"},{"at":3.0}],)"
                    R"("shown":"Microphone"})");
    // The direct writer sorts the keys of a list given out of order, and
    // the stream reader reads what the strict reader reads.
    EXPECT_EQ(AurenJSON::encode(track, false), text);
    EXPECT_EQ(AurenJSON::encode(track, true), AurenJSON::encode(fieldsTestTree(track), true));
    EXPECT_EQ(AurenJSON::decode<FieldsTestTrack>(text), track);
    // The stream reader returns an optional, so this fails both for a different record and for a
    // text it declines.
    EXPECT_EQ(JSONStreamReader::decode<FieldsTestTrack>(text), track);
    // The gain was absent up to here; now the optional number is written and read back with a
    // value.
    track.gain = 0.5;
    EXPECT_EQ(AurenJSON::decode<FieldsTestTrack>(AurenJSON::encode(track, false)), track);
}

TEST(JSONFields, ReadingKeepsTheStrictReadersRules) {
    struct Case {
        std::string text;
        // Empty when the text must be read; otherwise a piece of the message that refusing it must
        // give.
        std::optional<std::string> failure;
    };
    // Null counts as absent for an optional member, and an unknown key is passed over. A fraction
    // is refused for a whole number, not cut down to 1, and a fault inside an array is named by
    // its position counted from zero.
    const std::vector<Case> cases = {
        {R"({"name":"a","index":1,"points":[],"shown":"A","gain":null,"peak":null})", std::nullopt},
        {R"({"name":"a","index":1,"points":[],"shown":"A","other":true})", std::nullopt},
        {R"({"index":1,"points":[],"shown":"A"})", "name: missing"},
        {R"({"name":"a","index":1.5,"points":[],"shown":"A"})", "index"},
        {R"({"name":"a","index":1,"points":[{"note":"x"}],"shown":"A"})", "points.0.at: missing"},
        {R"({"name":"a","index":1,"points":[]})", "shown: missing"},
        {R"([1])", ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        if (!testCase.failure) {
            const auto track = AurenJSON::decode<FieldsTestTrack>(testCase.text);
            // None of the accepted texts gives these two a value: the first has them as null, the
            // second leaves them out.
            EXPECT_FALSE(track.gain);
            EXPECT_FALSE(track.peak);
            continue;
        }
        // Where the stream reader takes the text, it reads the same.
        if (const auto streamed = JSONStreamReader::decode<FieldsTestTrack>(testCase.text)) ADD_FAILURE() << "streamed";
        try {
            AurenJSON::decode<FieldsTestTrack>(testCase.text);
            // Reached only when decoding did not throw, which for these texts is the failure.
            ADD_FAILURE() << "read";
        } catch (const JSONDecodingError& error) {
            EXPECT_NE(std::string(error.what()).find(*testCase.failure), std::string::npos) << error.what();
        }
    }
}

// A record with keys of their own written form: a text written with a
// prefix that reading requires and takes off, and a level written rounded
// to hundredths and read as it is.
struct FieldsTestClip {
    std::string label;
    std::string path;
    // Rounding happens only on the way out, so a record in memory may hold more digits than its
    // text.
    std::optional<double> level;
    bool operator==(const FieldsTestClip&) const = default;
};

constexpr auto fieldsTestClipFields = std::tuple_cat(
    AUREN_JSON_FIELDS(FieldsTestClip, label),
    std::tuple{JSONFields::coded(
                   "path", &FieldsTestClip::path, [](const std::string& path) { return json("clip:" + path); },
                   [](const JSONReader& reader) {
                       // Reading the string first means a number here is refused for its type
                       // before the prefix is looked at.
                       const auto text = reader.decode<std::string>();
                       // This has to leave by throwing: substr(5) on a shorter text such as "x"
                       // would otherwise throw std::out_of_range in place of a decoding error.
                       if (!text.starts_with("clip:")) reader.fail("not a clip");
                       // Five is the length of the prefix, so "clip:x/y" is kept as "x/y".
                       return text.substr(5);
                   }),
               JSONFields::coded("level", &FieldsTestClip::level,
                                 [](double level) { return json(std::round(level * 100) / 100); })});

void to_json(json& j, const FieldsTestClip& value) { JSONFields::encode(j, value, fieldsTestClipFields); }
void fromJSON(const JSONReader& reader, FieldsTestClip& out) { JSONFields::decode(reader, out, fieldsTestClipFields); }

TEST(JSONFields, CodedFieldsWriteAndReadTheirOwnForm) {
    struct Case {
        FieldsTestClip clip;
        std::string text;
        // Kept apart from the record written, because rounding loses digits: 0.123 goes out and
        // 0.12 comes back.
        FieldsTestClip read;
    };
    const std::vector<Case> cases = {
        {{"a", "x/y", 0.25}, R"({"label":"a","level":0.25,"path":"clip:x/y"})", {"a", "x/y", 0.25}},
        {{"a", "", 0.123}, R"({"label":"a","level":0.12,"path":"clip:"})", {"a", "", 0.12}},
        {{"b", "z", std::nullopt}, R"({"label":"b","path":"clip:z"})", {"b", "z", std::nullopt}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(AurenJSON::encode(testCase.clip, false), testCase.text);
        EXPECT_EQ(AurenJSON::decode<FieldsTestClip>(testCase.text), testCase.read);
    }
}

TEST(JSONFields, CodedFieldsRefuseWhatTheirReadingRefusesAtTheirPath) {
    // Each text and the message reading it gives.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"label":"a"})", "path: missing"},
        {R"({"label":"a","path":null})", "path: missing"},
        {R"({"label":"a","path":"x"})", "path: not a clip"},
        {R"({"label":"a","path":7})", "path: expected a string"},
        {R"({"label":"a","path":"clip:x","level":"high"})", "level: expected a number"},
        {R"({"path":"x","level":"high"})", "label: missing"},
        {R"({"label":"a","path":"x","level":"high"})", "path: not a clip"},
    };
    for (const auto& [text, failure] : cases) {
        SCOPED_TRACE(text);
        try {
            AurenJSON::decode<FieldsTestClip>(text);
            ADD_FAILURE() << "read";
        } catch (const JSONDecodingError& error) {
            // The whole message is compared here, so the path in front and the wording after it
            // are both fixed.
            EXPECT_EQ(std::string(error.what()), failure);
        }
    }
    // The accepted counterpart: a null level reads as absent, and the unknown key does no harm.
    EXPECT_EQ(AurenJSON::decode<FieldsTestClip>(R"({"label":"a","path":"clip:","level":null,"other":1})"),
              (FieldsTestClip{"a", "", std::nullopt}));
}

// A key added to a record later: always written, read as its fallback from
// a text without it.
struct FieldsTestTake {
    std::string name;
    // The same number as the fallback in the field list. The two should change together, so that a
    // fresh record and one read from a text without the key agree.
    std::int64_t takes = 1;
    bool operator==(const FieldsTestTake&) const = default;
};

constexpr auto fieldsTestTakeFields = std::tuple_cat(
    AUREN_JSON_FIELDS(FieldsTestTake, name),
    std::tuple{JSONFields::defaulted("takes", &FieldsTestTake::takes, std::int64_t{1})});

void to_json(json& j, const FieldsTestTake& value) { JSONFields::encode(j, value, fieldsTestTakeFields); }
void fromJSON(const JSONReader& reader, FieldsTestTake& out) { JSONFields::decode(reader, out, fieldsTestTakeFields); }
void writeJSON(JSONWriter& writer, const FieldsTestTake& value) {
    JSONFields::write<fieldsTestTakeFields>(writer, value);
}

TEST(JSONFields, DefaultedFieldsAreWrittenAlwaysAndReadAsTheirFallbackWhenMissing) {
    // The direct writer and the tree give the same text.
    EXPECT_EQ(AurenJSON::encode(FieldsTestTake{"a", 1}, false), R"({"name":"a","takes":1})");
    json tree;
    to_json(tree, FieldsTestTake{"a", 3});
    EXPECT_EQ(AurenJSON::encode(tree, false), R"({"name":"a","takes":3})");
    EXPECT_EQ(AurenJSON::encode(FieldsTestTake{"a", 3}, false), R"({"name":"a","takes":3})");
    struct Case {
        std::string text;
        std::string outcome;  // the message, or the takes read
    };
    // The fallback covers a missing key and a null, but not a wrong value: 0.5 is refused, not
    // replaced by 1. A required member next to it is still demanded.
    const std::vector<Case> cases = {
        {R"({"name":"a"})", "1"},
        {R"({"name":"a","takes":null})", "1"},
        {R"({"name":"a","takes":4})", "4"},
        {R"({"name":"a","takes":0.5})", "takes: expected a whole number"},
        {R"({"takes":4})", "name: missing"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        // Both kinds of outcome are compared as text. A number never equals a message, so a case
        // cannot pass by the wrong branch.
        try {
            EXPECT_EQ(std::to_string(AurenJSON::decode<FieldsTestTake>(testCase.text).takes), testCase.outcome);
        } catch (const JSONDecodingError& error) {
            EXPECT_EQ(std::string(error.what()), testCase.outcome);
        }
    }
}

}  // namespace JSONFieldsTests
}  // namespace auren
