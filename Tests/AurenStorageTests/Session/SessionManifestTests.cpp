#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "SessionManifestFixture.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace SessionManifestTests {

using namespace auren::testsupport::manifests;
using testsupport::manifests::chunk;
using testsupport::chunk;

const double inf = std::numeric_limits<double>::infinity();

TEST(SessionManifest, ManifestIsWrittenWithSortedKeysAndWithoutAnAbsentChecksum) {
    SessionManifest value = manifest();
    value.chunks.push_back(chunk("c2", "audio/mic/000002.caf"));
    value.chunks[1].sha256 = std::string(64, 'a');
    const std::string text = AurenJSON::encode(value, false);
    EXPECT_EQ(text,
              R"({"backend":"speech","chunks":[{"channels":1,"end":30.0,"frameCount":1440000,"id":"c1",)"
              R"("relativePath":"audio/mic/000001.caf","sampleRate":48000.0,"start":0.0,"track":"mic"},)"
              R"({"channels":1,"end":30.0,"frameCount":1440000,"id":"c2","relativePath":"audio/mic/000002.caf",)"
              R"("sampleRate":48000.0,"sha256":")" + std::string(64, 'a') +
                  R"(","start":0.0,"track":"mic"}],"createdAt":"2023-11-14T22:13:20Z",)"
                  R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","locale":"en-US","name":"Standup",)"
                  R"("schemaVersion":1,"source":"mic+system","status":"recording"})");
    EXPECT_EQ(AurenJSON::decode<SessionManifest>(text), value);
}

TEST(SessionManifest, SecondsCountOverlapsOnceAndTheLongestTrackWins) {
    SessionManifest manifest;
    EXPECT_EQ(manifest.savedSeconds(), 0);
    manifest.chunks = {chunk("a", "mic", 0, 10), chunk("b", "mic", 5, 15), chunk("c", "Mic", 100, 200),
                       chunk("d", "mic", 20, inf), chunk("e", "mic", -inf, 3)};
    const struct {
        std::string track;
        double from;
        double expected;
    } cases[] = {
        {"mic", -inf, 15}, {"mic", 12, 3}, {"mic", 15, 0}, {"mic", 0, 15}, {"Mic", 0, 100}, {"system", -inf, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(manifest.audioSeconds(c.track, c.from), c.expected) << c.track << c.from;

    manifest.chunks = {chunk("a", "mic", 0, 30), chunk("b", "mic", 30, 60), chunk("c", "system", 0, 45)};
    EXPECT_EQ(manifest.savedSeconds(), 60);
}

}  // namespace SessionManifestTests
}  // namespace auren
