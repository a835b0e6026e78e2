#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

// Where a finished reading's text is being spoken: one span for each
// sentence of the text, with the time in the reading's audio at which the
// sentence is estimated to begin (interpolated within its part by its place
// in the part's text). Built from the reading's manifest and the very text
// it was made from; any other text gives no timeline. An immutable value.
class ReadingTimeline {
public:
    struct Span {
        // Seconds from the beginning of the reading's audio.
        double start = 0;
        // The sentence in the whole text, in UTF-16 code units, white space
        // at both ends left out.
        std::int64_t location = 0;
        std::int64_t length = 0;

        bool operator==(const Span&) const = default;
    };

    // The timeline of a manifest over the text (UTF-8); none when a part has
    // no usable duration or range, when a part's text is not the one it was
    // made from, when a gap between parts is negative or not finite, or when
    // no part holds a sentence.
    static std::optional<ReadingTimeline> make(const ReadingManifest& manifest, std::string_view text);

    // The timeline of an entry's reading, its manifest read from the
    // entry's work folder on the worker pool of the awaiting task's
    // executor; none when the entry has no work folder, when there is no
    // readable manifest or when it does not fit the text.
    static Task<std::optional<ReadingTimeline>> load(ReadingEntry entry, std::string text);

    // In order; never empty.
    const std::vector<Span>& spans() const noexcept { return spans_; }

    // The last span starting at or before `time` (the first one before the
    // first start); none for a time that is not finite.
    std::optional<Span> span(double time) const;

    bool operator==(const ReadingTimeline&) const = default;

private:
    explicit ReadingTimeline(std::vector<Span> spans) : spans_(std::move(spans)) {}

    std::vector<Span> spans_;
};

}  // namespace auren
