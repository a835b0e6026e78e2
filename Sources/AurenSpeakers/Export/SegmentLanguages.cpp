/*
 * Indexes the segments' languages once at construction, so that each later query is only a lookup
 * by segment id.
 */
#include "AurenSpeakers/Export/SegmentLanguages.hpp"

#include <algorithm>

namespace auren {

SegmentLanguages::SegmentLanguages(const Transcript& transcript)
    : multilingual_(transcript.languages && transcript.languages->size() >= 2) {
    if (!multilingual_) return;
    for (const auto& segment : transcript.segments) {
        // emplace leaves an existing key alone, so a later segment with a repeated id cannot
        // replace the language already stored.
        if (segment.language) languages_.emplace(segment.id, *segment.language);
    }
}

std::optional<std::vector<std::string>> SegmentLanguages::of(const std::vector<WordSpan>& spans) const {
    if (!multilingual_) return std::nullopt;
    std::vector<std::string> found;
    for (const auto& span : spans) {
        const auto language = languages_.find(span.segmentID);
        if (language == languages_.end()) continue;
        if (std::find(found.begin(), found.end(), language->second) == found.end()) found.push_back(language->second);
    }
    // Empty rather than absent when the transcript is multilingual but no span leads to a
    // language.
    return found;
}

}  // namespace auren
