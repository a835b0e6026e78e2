#pragma once

#include <string>
#include <string_view>

#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// The fingerprint of one track ("mic" or "system") of a manifest: 64
// lower-case hexadecimal digits, the SHA-256 of one line per chunk of the
// track (ordered by start, then path) holding its id, path, start, end,
// frame count, sample rate, channels and digest ("-" when absent). It is
// stored beside results computed from the audio and compared later, so its
// text must never change: numbers are spelled by NumberText::describe.
// A track without chunks gives the digest of the empty text.
std::string audioFingerprint(const SessionManifest& manifest, std::string_view track);

}  // namespace auren
