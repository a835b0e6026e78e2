/*
 * Pins down how the fingerprint of one track's audio chunks is formed, using manifests built in
 * memory, so no audio file is read. One test compares against fixed digests and so fixes the exact
 * text that is hashed. The other compares fingerprints with each other and shows which order and
 * which fields matter.
 */
#include <gtest/gtest.h>

#include "AurenStorage/Session/AudioFingerprint.hpp"

namespace auren {
namespace AudioFingerprintTests {

// The frame count follows from the times at 48000 frames a second: 0.0 to 1.5 gives 72000. The
// cast cuts off any fraction instead of rounding.
AudioChunkRecord chunk(const std::string& id, const std::string& track, int number, double start, double end,
                       std::optional<std::string> sha256 = std::string(64, 'a')) {
    char name[32];
    std::snprintf(name, sizeof name, "audio/%s/%06d.caf", track.c_str(), number);
    return {id, track, name, start, end, 48000, 1, static_cast<std::int64_t>((end - start) * 48000), sha256};
}

SessionManifest manifestWith(std::vector<AudioChunkRecord> chunks) {
    SessionManifest manifest;
    manifest.id = "S";
    manifest.chunks = std::move(chunks);
    return manifest;
}

TEST(AudioFingerprint, IsTheDigestOfOneLinePerChunkInTimeOrder) {
    // The empty text.
    EXPECT_EQ(audioFingerprint(manifestWith({}), "mic"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The text hashed, two lines (checked with sha256sum):
    //   b audio/mic/000001.caf 0.0 1.5 72000 48000.0 1 -
    //   a audio/mic/000002.caf 30.0 59.99997916666667 1439999 48000.0 1 <64 times "a">
    auto second = chunk("a", "mic", 2, 30.0, 59.99997916666667);
    // Set by hand because the difference of the two times is not exact in binary, and the cast in
    // chunk() could turn a value just under 1439999 into 1439998, which would change the hashed
    // text.
    second.frameCount = 1'439'999;
    // The later chunk comes first, so the digest matches only if the chunks are sorted. The
    // missing hash must appear as "-".
    const auto manifest = manifestWith({second, chunk("b", "mic", 1, 0.0, 1.5, std::nullopt),
                                        chunk("s", "system", 1, 0.0, 1.0)});
    EXPECT_EQ(audioFingerprint(manifest, "mic"), "9ecadb0496c5909be9a712824fe8b984e923502e754e728ab840ab76df77c780");
}

TEST(AudioFingerprint, EqualStartsGoByPathAndOnlyTheTrackCounts) {
    const auto one = chunk("x", "mic", 1, 5.0, 6.0);
    const auto two = chunk("y", "mic", 2, 5.0, 6.0);
    const auto system = chunk("s", "system", 1, 0.0, 1.0);
    const std::string reference = audioFingerprint(manifestWith({one, two, system}), "mic");
    EXPECT_EQ(audioFingerprint(manifestWith({two, one}), "mic"), reference);
    // The two zeros compare equal but can print differently, so the digest must not depend on
    // which chunk was listed first.
    auto minusZero = one;
    minusZero.start = -0.0;
    auto zero = two;
    zero.start = 0.0;
    EXPECT_EQ(audioFingerprint(manifestWith({zero, minusZero}), "mic"),
              audioFingerprint(manifestWith({minusZero, zero}), "mic"));

    // Any change to a chunk of the track changes it; the other track does not.
    auto otherSystem = system;
    otherSystem.end = 2.0;
    EXPECT_EQ(audioFingerprint(manifestWith({one, two, otherSystem}), "mic"), reference);
    const std::vector<std::function<void(AudioChunkRecord&)>> changes{
        [](auto& c) { c.id = "z"; },          [](auto& c) { c.relativePath = "audio/mic/000009.caf"; },
        [](auto& c) { c.start = 5.5; },       [](auto& c) { c.end = 6.5; },
        [](auto& c) { c.frameCount += 1; },   [](auto& c) { c.sampleRate = 44100; },
        [](auto& c) { c.channels = 2; },      [](auto& c) { c.sha256.reset(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Each change starts from a fresh copy, so every inequality is owed to a single field.
        auto changed = one;
        changes[i](changed);
        EXPECT_NE(audioFingerprint(manifestWith({changed, two, system}), "mic"), reference) << i;
    }
    EXPECT_NE(audioFingerprint(manifestWith({one, system}), "mic"), reference);
    // Track names are matched by exact case: "MIC" selects no chunk and gives the digest of the
    // empty text.
    EXPECT_EQ(audioFingerprint(manifestWith({one, two}), "MIC"), audioFingerprint(manifestWith({}), "mic"));
}

}  // namespace AudioFingerprintTests
}  // namespace auren
