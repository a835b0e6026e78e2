/*
 * Computes a SHA-256 over a text that describes one track's chunks, one line per chunk in order of
 * start time. The audio itself is not read: its content counts only through the hashes recorded in
 * the manifest.
 */
#include "AurenStorage/AudioFingerprint.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "AurenCore/AurenError.hpp"
#include "AurenCore/NumberText.hpp"

namespace auren {

namespace {

// The field order and the single spaces are part of the fingerprint; changing either changes every
// result. A missing hash is written as "-".
std::string line(const AudioChunkRecord& chunk) {
    return chunk.id + ' ' + chunk.relativePath + ' ' + NumberText::describe(chunk.start) + ' ' +
           NumberText::describe(chunk.end) + ' ' + std::to_string(chunk.frameCount) + ' ' +
           NumberText::describe(chunk.sampleRate) + ' ' + std::to_string(chunk.channels) + ' ' +
           chunk.sha256.value_or("-");
}

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw AurenError::io("Cannot compute an audio fingerprint.");
    }
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating zero; the padding turns byte 10 into "0a".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace

std::string audioFingerprint(const SessionManifest& manifest, std::string_view track) {
    // Points into the manifest, so sorting moves no records and leaves the manifest's order alone.
    std::vector<const AudioChunkRecord*> chunks;
    for (const auto& chunk : manifest.chunks) {
        if (chunk.track == track) chunks.push_back(&chunk);
    }
    // Equal starts (0.0 and -0.0 included) go by path; a NaN start, which no
    // checked manifest holds, sorts last so that the order stays total.
    std::stable_sort(chunks.begin(), chunks.end(), [](const AudioChunkRecord* a, const AudioChunkRecord* b) {
        if (std::isnan(a->start) != std::isnan(b->start)) return std::isnan(b->start);
        if (a->start < b->start) return true;
        if (b->start < a->start) return false;
        return a->relativePath < b->relativePath;
    });
    std::string text;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Line feeds stand only between lines. A track without chunks hashes the empty text.
        if (i > 0) text += '\n';
        text += line(*chunks[i]);
    }
    return sha256Hex(text);
}

}  // namespace auren
