#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// The small language operations every step of the languages stage, the deep
// transcription stage and the session commands share. Pure apart from the
// locale data; none fails.
namespace auren::LanguageStage {

// The English display name of a language ("fr-CA" gives "French (Canada)");
// an identifier the locale data cannot name comes back as passed in.
std::string name(const std::string& language);

// The names of several languages for a sentence: "" for none, "A and B" for
// two, "A, B, and C" for three or more.
std::string names(const std::vector<std::string>& languages);

// Each identifier in its canonical form, order and duplicates kept; an absent
// list stays absent.
std::optional<std::vector<std::string>> canonical(const std::optional<std::vector<std::string>>& languages);

// Whether any segment has a timed word or a text that is not blank.
bool hasWords(const std::vector<TranscriptSegment>& segments);

// The tracks of the manifest's chunks, each once, in ascending order.
std::vector<std::string> sessionTracks(const SessionManifest& manifest);

}  // namespace auren::LanguageStage
