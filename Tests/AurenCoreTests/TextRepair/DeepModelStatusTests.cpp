/*
 * Pins the text forms of the model status: each case is written as its quoted raw value, read back
 * from that same text, and given a separate wording for display. One table drives all three
 * checks, so a case's stored name and its summary can differ, as "notInstalled" and "not
 * installed" do.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace DeepModelStatusTests {

using nlohmann::json;

TEST(DeepModelStatus, CodesAsItsRawValueAndSummarises) {
    struct Case {
        DeepModelStatus status;
        const char* json;
        const char* summary;
    };
    const Case cases[] = {
        {DeepModelStatus::notInstalled, R"("notInstalled")", "not installed"},
        {DeepModelStatus::downloading, R"("downloading")", "downloading"},
        {DeepModelStatus::installed, R"("installed")", "installed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AurenJSON::encode(c.status, false), c.json);
        EXPECT_EQ(AurenJSON::decode<DeepModelStatus>(c.json), c.status);
        EXPECT_EQ(summary(c.status), c.summary);
    }
    // Lookup is case-sensitive, both from the raw value and through JSON.
    EXPECT_EQ(fromRawValue<DeepModelStatus>("Installed"), std::nullopt);
    EXPECT_NE(testsupport::decodeFailure<DeepModelStatus>(R"("Installed")"), "decoded");
}

}  // namespace DeepModelStatusTests
}  // namespace auren
