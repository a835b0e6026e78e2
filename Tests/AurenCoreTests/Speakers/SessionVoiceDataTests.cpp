/*
 * Tests the record that holds voice vectors for a run, both per cluster and per turn. Vectors are
 * stored as base64 text of little-endian 32-bit floats, while the rest is ordinary JSON. Both
 * collections are written when empty, and a single bad vector or missing key fails the whole
 * decode.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/SessionVoiceData.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SessionVoiceDataTests {

using nlohmann::json;

using namespace std::chrono;
using testsupport::decodeFailure;

// The vector components are values that a float holds exactly, so reading them back can be
// compared with plain equality.
SessionVoiceData sampleVoiceData() {
    return {1,
            "RUN-1",
            "SESSION-1",
            sys_days{2024y / March / 5} + 9h,
            {"model", "rev"},
            {{"mic:A", FloatVector{{1.0F, -2.5F}}}, {"system:B", FloatVector{{0.5F, 0.25F}}}},
            {{"T1", 2.5, FloatVector{{1.0F, 0.0F}}}, {"T3", 4.0, FloatVector{{0.0F, 1.0F}}}}};
}

TEST(SessionVoiceData, WritesSortedKeysAndReadsBackEqual) {
    const auto data = sampleVoiceData();
    const auto text = AurenJSON::encode(data, true);
    std::vector<std::string> keys;
    const json written = AurenJSON::parse(text);
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"centroids", "createdAt", "embeddingModel", "runID", "schemaVersion",
                                              "sessionID", "turnEmbeddings"}));
    // The parsed object sorts its own keys, so the order actually written can only be seen by
    // searching the text.
    EXPECT_LT(text.find("\"centroids\""), text.find("\"createdAt\""));
    EXPECT_LT(text.find("\"runID\""), text.find("\"schemaVersion\""));
    // Two floats take 8 bytes, which base64 turns into 12 characters with one padding sign at the
    // end.
    EXPECT_EQ(AurenJSON::encode(data.turnEmbeddings[0], false),
              R"({"speechSeconds":2.5,"turnID":"T1","vector":"AACAPwAAAAA="})");
    EXPECT_EQ(AurenJSON::decode<SessionVoiceData>(text), data);
}

TEST(SessionVoiceData, EmptyCollectionsAreWritten) {
    auto data = sampleVoiceData();
    data.centroids.clear();
    data.turnEmbeddings.clear();
    const json written = AurenJSON::parse(AurenJSON::encode(data, false));
    EXPECT_EQ(written["centroids"], json::object());
    EXPECT_EQ(written["turnEmbeddings"], json::array());
    EXPECT_EQ(testsupport::roundTrip(data), data);
}

TEST(SessionVoiceData, ADamagedVectorOrMissingKeyFailsTheRecord) {
    json object = sampleVoiceData();
    // Three characters are not a full base64 group of four. The failure names the cluster whose
    // vector is damaged.
    object["centroids"]["mic:A"] = "AAA";
    EXPECT_EQ(decodeFailure<SessionVoiceData>(object.dump()),
              "centroids.mic:A: Expected base64 of little-endian Float32 values.");

    // Each pass starts from a fresh record, so just one key is missing at a time.
    for (const char* key : {"centroids", "turnEmbeddings", "embeddingModel", "createdAt"}) {
        json missing = sampleVoiceData();
        missing.erase(key);
        EXPECT_EQ(decodeFailure<SessionVoiceData>(missing.dump()), std::string(key) + ": missing");
    }
}

}  // namespace SessionVoiceDataTests
}  // namespace auren
