/*
 * Checks the stored record of a post-processing run, from the key set of one just begun to the
 * errors for damaged input. A helper supplies the starting record; the tests extend it or edit its
 * JSON and decode it again. Codes are open strings and numbers are kept as given, while key
 * presence, value types and the range of the pid are enforced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"

namespace auren {
namespace PostProcessingRecordTests {

using nlohmann::json;

// Fields not named here keep their defaults, which the key list in the first test relies on.
PostProcessingRecord begun() {
    return PostProcessingRecord{.sessionID = "S",
                                .state = PostProcessingState::running,
                                .pid = 4242,
                                .startedAt = dateFromUnixSeconds(1'709'647'200),
                                .updatedAt = dateFromUnixSeconds(1'709'647'200)};
}

TEST(PostProcessingRecord, JustBegunRecordHasAnEmptyStageListAndNoOptionalKeys) {
    const json encoded = begun();
    std::vector<std::string> keys;
    // The JSON object iterates in sorted key order, so the expected list is sorted too.
    for (const auto& [key, _] : encoded.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"pid", "schemaVersion", "sessionID", "stages", "startedAt", "state",
                                              "updatedAt"}));
    EXPECT_EQ(encoded["stages"], json::array());
    EXPECT_EQ(AurenJSON::decode<PostProcessingRecord>(AurenJSON::encode(begun(), true)), begun());
}

TEST(PostProcessingRecord, UnknownCodesAreKeptAndNumbersStoredAsGiven) {
    auto record = begun();
    // The state wraps its raw string, so an unfamiliar code is carried through reading and writing
    // instead of failing.
    record.state = PostProcessingState{"paused"};
    // A fraction of 1.5 is stored as it is, not cut down to 1.
    record.progress = PostProcessingProgress{.stage = PostProcessingStage{"summarize"}, .fraction = 1.5, .message = "Working."};
    record.stages = {{.stage = PostProcessingStage::exportFiles, .result = StageResult{"cached"}, .seconds = 2.25}};
    const auto text = AurenJSON::encode(record, false);
    // The stored code is export, which differs from the name of the constant.
    EXPECT_NE(text.find(R"("stage":"export")"), std::string::npos);
    EXPECT_NE(text.find(R"("seconds":2.25)"), std::string::npos);
    const auto back = AurenJSON::decode<PostProcessingRecord>(text);
    EXPECT_EQ(back, record);
    EXPECT_EQ(back.state.rawValue, "paused");
    EXPECT_NE(back.state, PostProcessingState::running);
    EXPECT_EQ(back.progress->fraction, 1.5);
}

TEST(PostProcessingRecord, DecodingFailsOnMissingKeysAndOutOfRangePid) {
    const json valid = begun();
    struct Case {
        const char* pointer;
        json value;  // discarded: remove the key
        const char* message;
    };
    // A discarded value marks removal because null would itself be a value that can be stored.
    const json remove = json::value_t::discarded;
    // The two pid numbers lie one past each end of a signed 32-bit integer. A message starts with
    // the path to the value, list index included, as in stages.0.seconds.
    const Case cases[] = {
        {"/pid", remove, "pid: missing"},
        {"/stages", remove, "stages: missing"},
        {"/state", remove, "state: missing"},
        {"/pid", 2147483648ll, "pid: number 2147483648 does not fit the field"},
        {"/pid", -2147483649ll, "pid: number -2147483649 does not fit the field"},
        {"/stages", json::array({{{"stage", "echo"}, {"result", "failed"}}}), "stages.0.seconds: missing"},
        {"/progress", json::object({{"stage", "echo"}}), "progress.message: missing"},
        {"/othersInRoom", "yes", "othersInRoom: expected a boolean"},
        {"/state", 3, "state: expected a string"},
    };
    for (const auto& c : cases) {
        auto document = valid;
        const json::json_pointer pointer(c.pointer);
        if (c.value.is_discarded()) {
            // The last part of the pointer is the whole key here, since the removed keys are all
            // at the top level.
            document.erase(pointer.back());
        } else {
            // Assigning through the pointer also creates keys the starting record lacks, such as
            // progress.
            document[pointer] = c.value;
        }
        try {
            JSONReader(document).decode<PostProcessingRecord>();
            // Reached when decoding accepted a document it should have refused.
            ADD_FAILURE() << c.pointer;
        } catch (const JSONDecodingError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.pointer;
        }
    }
    auto smallest = valid;
    smallest["pid"] = -2147483648ll;
    // The lowest value is spelled as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_EQ(JSONReader(smallest).decode<PostProcessingRecord>().pid, -2147483647 - 1);
}

}  // namespace PostProcessingRecordTests
}  // namespace auren
