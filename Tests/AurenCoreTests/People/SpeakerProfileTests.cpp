/*
 * Checks a single speaker profile: how its last use is filled in, which JSON keys may be absent,
 * and what its description shows. The sample and the creation date come from a fixture shared with
 * the voiceprint tests.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "RecordTestSupport.hpp"
#include "SpeakerProfileFixture.hpp"

namespace auren {
namespace SpeakerProfileTests {

using nlohmann::json;

using namespace std::chrono;
using namespace testsupport::people;
using testsupport::decodeFailure;

SpeakerProfile person() {
    return {"P-1", "Ada Lovelace", kCreated, std::nullopt, true, EmbeddingModelID{"m", "r"}, true, {sample()}};
}

TEST(SpeakerProfile, LastUseDefaultsToCreation) {
    // The helper passes no last use, and the constructed profile takes the creation date instead.
    EXPECT_EQ(person().lastUsedAt, kCreated);
    const SpeakerProfile used{"P-2", "Bo", kCreated, kCreated + 24h, false, std::nullopt, true, {}};
    EXPECT_EQ(used.lastUsedAt, kCreated + 24h);
}

TEST(SpeakerProfile, OptionalKeysAndRequiredKeys) {
    const SpeakerProfile bare{"P-2", "Bo", kCreated, std::nullopt, false, std::nullopt, true, {}};
    const json written = AurenJSON::parse(AurenJSON::encode(bare, false));
    EXPECT_FALSE(written.contains("embeddingModel"));
    EXPECT_FALSE(written.contains("provisional"));
    EXPECT_EQ(written["samples"], json::array());
    EXPECT_EQ(testsupport::roundTrip(bare), bare);

    // An explicit false is written out and survives reading, so it stays distinct from a mark that
    // was never set.
    auto notProvisional = bare;
    notProvisional.provisional = false;
    EXPECT_EQ(AurenJSON::parse(AurenJSON::encode(notProvisional, false))["provisional"], false);
    EXPECT_EQ(testsupport::roundTrip(notProvisional), notProvisional);
    EXPECT_EQ(testsupport::roundTrip(person()), person());

    // Each pass erases one key from a fresh copy. The last use is required here even though
    // construction can default it, and so is the empty sample list.
    for (const char* key : {"lastUsedAt", "isSelf", "recognitionEnabled", "samples"}) {
        json missing = written;
        missing.erase(key);
        EXPECT_EQ(decodeFailure<SpeakerProfile>(missing.dump()), std::string(key) + ": missing");
    }
}

TEST(SpeakerProfile, DescriptionHidesTheName) {
    // The id identifies the person in the description; the name must not appear.
    const auto p = person();
    EXPECT_EQ(p.description(), "SpeakerProfile(id: P-1, isSelf: true, samples: 1, recognitionEnabled: true)");
    EXPECT_EQ(p.debugFields().size(), 4U);
}

}  // namespace SpeakerProfileTests
}  // namespace auren
