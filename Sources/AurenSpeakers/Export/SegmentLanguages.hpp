#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {

// The languages of a turn's words, in a transcript that lists at least two
// languages; nothing to say in one that lists fewer.
class SegmentLanguages {
public:
    explicit SegmentLanguages(const Transcript& transcript);

    bool isMultilingual() const { return multilingual_; }

    // The languages of the spans' segments in order of first appearance;
    // spans of unknown segments or of segments without a language add
    // nothing. Absent when the transcript is not multilingual.
    std::optional<std::vector<std::string>> of(const std::vector<WordSpan>& spans) const;

private:
    bool multilingual_ = false;
    // For each segment id, the language of the first segment with that id
    // that has one. Filled only when multilingual.
    std::unordered_map<std::string, std::string> languages_;
};

}  // namespace auren
