/*
 * Selects one track's chunk records from a manifest, sorts them, spells each as a line of text and
 * hashes the joined lines. Only the records are read, never the audio files, so the result is as
 * current as the manifest passed in.
 */
#include "AurenStorage/Session/AudioFingerprint.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/SHA256.hpp"

namespace auren {

namespace {

// The field order and the single spaces are part of the hashed text, so changing either would make
// stored fingerprints stop matching.
std::string line(const AudioChunkRecord& chunk) {
    return chunk.id + ' ' + chunk.relativePath + ' ' + NumberText::describe(chunk.start) + ' ' +
           NumberText::describe(chunk.end) + ' ' + std::to_string(chunk.frameCount) + ' ' +
           NumberText::describe(chunk.sampleRate) + ' ' + std::to_string(chunk.channels) + ' ' +
           chunk.sha256.value_or("-");
}

}  // namespace

std::string audioFingerprint(const SessionManifest& manifest, std::string_view track) {
    std::vector<const AudioChunkRecord*> chunks;
    for (const auto& chunk : manifest.chunks) {
        if (chunk.track == track) chunks.push_back(&chunk);
    }
    // Equal starts (0.0 and -0.0 included) go by path; a NaN start, which no
    // checked manifest holds, sorts last so that the order stays total.
    std::stable_sort(chunks.begin(), chunks.end(), [](const AudioChunkRecord* a, const AudioChunkRecord* b) {
        // With only a NaN this returns false and with only b NaN true; two NaN starts fall through
        // to the path.
        if (std::isnan(a->start) != std::isnan(b->start)) return std::isnan(b->start);
        if (a->start < b->start) return true;
        if (b->start < a->start) return false;
        return a->relativePath < b->relativePath;
    });
    std::string text;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Newlines stand between lines only, so a single chunk is hashed without one.
        if (i > 0) text += '\n';
        text += line(*chunks[i]);
    }
    SHA256 hasher("Cannot compute an audio fingerprint.");
    hasher.update(text.data(), text.size());
    return hasher.hexDigest();
}

}  // namespace auren
