#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {
namespace JSONFieldsTests {

using nlohmann::json;

struct FieldsTestPoint {
    double at = 0;
    std::optional<std::string> note;
    bool operator==(const FieldsTestPoint&) const = default;
};

struct FieldsTestTrack {
    std::string name;
    std::int32_t index = 0;
    std::optional<double> gain;
    std::vector<FieldsTestPoint> points;
    std::optional<FieldsTestPoint> peak;
    std::string shownName;
    bool operator==(const FieldsTestTrack&) const = default;
};

constexpr auto fieldsTestPointFields = AUREN_JSON_FIELDS(FieldsTestPoint, at, note);
constexpr auto fieldsTestTrackFields =
    std::tuple_cat(AUREN_JSON_FIELDS(FieldsTestTrack, points, name, index, gain, peak),
                   std::tuple{JSONField<FieldsTestTrack, std::string>{"shown", &FieldsTestTrack::shownName}});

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

json fieldsTestTree(const FieldsTestTrack& track) {
    json j;
    to_json(j, track);
    return j;
}

// Required keys always, optional ones only when present, sorted whatever
// the order of the list, and the same record read back.
TEST(JSONFields, ARecordIsWrittenByItsFieldListAndReadBackEqual) {
    FieldsTestTrack track{.name = "Mic",
                          .index = 2,
                          .gain = std::nullopt,
                          .points = {{.at = 1.5, .note = "start"}, {.at = 3}},
                          .peak = FieldsTestPoint{.at = 2},
                          .shownName = "Microphone"};
    const std::string text = AurenJSON::encode(fieldsTestTree(track), false);
    EXPECT_EQ(text, R"({"index":2,"name":"Mic","peak":{"at":2.0},"points":[{"at":1.5,"note":"start"},{"at":3.0}],)"
                    R"("shown":"Microphone"})");
    // The direct writer sorts the keys of a list given out of order, and
    // the stream reader reads what the strict reader reads.
    EXPECT_EQ(AurenJSON::encode(track, false), text);
    EXPECT_EQ(AurenJSON::encode(track, true), AurenJSON::encode(fieldsTestTree(track), true));
    EXPECT_EQ(AurenJSON::decode<FieldsTestTrack>(text), track);
    EXPECT_EQ(JSONStreamReader::decode<FieldsTestTrack>(text), track);
    track.gain = 0.5;
    EXPECT_EQ(AurenJSON::decode<FieldsTestTrack>(AurenJSON::encode(track, false)), track);
}

TEST(JSONFields, ReadingKeepsTheStrictReadersRules) {
    struct Case {
        std::string text;
        std::optional<std::string> failure;
    };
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
            EXPECT_FALSE(track.gain);
            EXPECT_FALSE(track.peak);
            continue;
        }
        // Where the stream reader takes the text, it reads the same.
        if (const auto streamed = JSONStreamReader::decode<FieldsTestTrack>(testCase.text)) ADD_FAILURE() << "streamed";
        try {
            AurenJSON::decode<FieldsTestTrack>(testCase.text);
            ADD_FAILURE() << "read";
        } catch (const JSONDecodingError& error) {
            EXPECT_NE(std::string(error.what()).find(*testCase.failure), std::string::npos) << error.what();
        }
    }
}

}  // namespace JSONFieldsTests
}  // namespace auren
