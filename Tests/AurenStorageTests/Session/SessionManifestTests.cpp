/*
 * Pins three things about a session manifest: its exact JSON text, how its chunk list turns into
 * seconds of audio, and that the direct JSON route agrees with the one through an nlohmann::json
 * tree. Values are built from the fixture's one-chunk manifest or from an empty one, then changed
 * in place. For the comparison of routes, results and refusals are both turned into strings, so a
 * wrong refusal shows up like a wrong value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "SessionManifestFixture.hpp"
#include "Support/JSONMutations.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace SessionManifestTests {

using namespace auren::testsupport::manifests;
using testsupport::manifests::chunk;
using testsupport::chunk;

// Serves as a chunk bound that is not finite and, negated, as a start that cuts nothing off.
const double inf = std::numeric_limits<double>::infinity();

TEST(SessionManifest, ManifestIsWrittenWithSortedKeysAndWithoutAnAbsentChecksum) {
    SessionManifest value = manifest();
    value.chunks.push_back(chunk("c2", "audio/mic/000002.caf"));
    // Only c2 gets a checksum, so one text shows both cases: c1 has no "sha256" key at all, not a
    // null one.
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
    // Mic 0–10 and 5–15 join to 0–15, which is 15 seconds and not 20. The chunks with an infinite
    // bound add nothing, and "Mic" is a track of its own because names are compared with case.
    manifest.chunks = {chunk("a", "mic", 0, 10), chunk("b", "mic", 5, 15), chunk("c", "Mic", 100, 200),
                       chunk("d", "mic", 20, inf), chunk("e", "mic", -inf, 3)};
    const struct {
        std::string track;
        double from;
        double expected;
    } cases[] = {
        {"mic", -inf, 15}, {"mic", 12, 3}, {"mic", 15, 0}, {"mic", 0, 15}, {"Mic", 0, 100}, {"system", -inf, 0},
    };
    // The start cuts into a chunk: from 12, the joined 0–15 leaves 3 seconds, and from 15 it
    // leaves 0.
    for (const auto& c : cases) EXPECT_EQ(manifest.audioSeconds(c.track, c.from), c.expected) << c.track << c.from;

    // Mic chunks that touch at 30 give 60 seconds against 45 for system; the result is the larger,
    // not the sum of 105.
    manifest.chunks = {chunk("a", "mic", 0, 30), chunk("b", "mic", 30, 60), chunk("c", "system", 0, 45)};
    EXPECT_EQ(manifest.savedSeconds(), 60);
}

// What a manifest's text reads to, or the strict reader's words for refusing it.
std::string manifestReadOutcome(const std::function<SessionManifest()>& read) {
    // Catches only the reader's own error type, so another exception still fails the test instead
    // of passing as a refusal.
    try {
        return AurenJSON::encode(nlohmann::json(read()), false);
    } catch (const JSONDecodingError& error) {
        return std::string("refused: ") + error.what();
    }
}

// A manifest written straight as text is byte for byte the text of its tree,
// and reading it from its events gives what reading its tree gives, for the
// manifest and for every change of one of its values.
TEST(SessionManifest, ManifestsAreWrittenAndReadWithoutATreeAsWithOne) {
    SessionManifest value = manifest();
    // Non-ASCII text, quotes and a newline make both writers go through their string escaping.
    value.name = "Caf\u00E9 \"weekly\"\n";
    value.chunks.push_back(chunk("c2", "audio/system/000002.caf"));
    value.chunks[1].track = "system";
    // The next double above 30, which needs all its digits to be read back unchanged; 1e21 below
    // covers a very large value.
    value.chunks[1].start = 30.000000000000004;
    value.chunks[1].end = 1e21;
    value.chunks[1].sha256 = std::string(64, 'f');
    for (const bool pretty : {true, false}) {
        EXPECT_EQ(AurenJSON::encode(value, pretty), AurenJSON::encode(nlohmann::json(value), pretty)) << pretty;
    }
    // An empty list is laid out differently from a filled one when pretty, so it is compared
    // separately.
    SessionManifest empty = value;
    empty.chunks.clear();
    EXPECT_EQ(AurenJSON::encode(empty, true), AurenJSON::encode(nlohmann::json(empty), true));

    const std::string text = AurenJSON::encode(value, true);
    // Checked on its own first, so that the stream reader is known to take this text itself before
    // the routes are compared.
    ASSERT_TRUE(JSONStreamReader::decode<SessionManifest>(text).has_value()) << "read without a tree";
    EXPECT_EQ(AurenJSON::decode<SessionManifest>(text), value);
    for (const auto& [label, mutated] : testsupport::jsonMutations(nlohmann::json::parse(text))) {
        const std::string changed = mutated.dump();
        const std::string fast = manifestReadOutcome([&] { return AurenJSON::decode<SessionManifest>(changed); });
        // Parsing happens inside the callback, so a refusal by the parser is turned into text just
        // like one by the reader.
        const std::string tree = manifestReadOutcome([&] {
            const nlohmann::json document = AurenJSON::parse(changed);
            return JSONReader(document).decode<SessionManifest>();
        });
        EXPECT_EQ(fast, tree) << label;
    }
}

}  // namespace SessionManifestTests
}  // namespace auren
