#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "AurenContent/RichText/StyledText.hpp"

namespace auren {

// What a DOCX or ODT document may hold, so that reading one costs a few times
// its text plus a fixed amount whatever its markup: the text counted as the
// importer gathers it, and the paragraphs that hold any of it. Errors are
// AurenError::invalidInput sentences that name no file (the reader puts the
// file's name in front).
class TextBudget {
public:
    struct Limits {
        // The most one archive entry holds uncompressed.
        std::uint64_t entry = std::uint64_t{256} << 20;
        // The most a part read whole beside the text (styles, numbering,
        // properties) holds uncompressed.
        std::uint64_t part = std::uint64_t{8} << 20;
        // The most text, in bytes of UTF-8.
        std::uint64_t text = std::uint64_t{64} << 20;
        // The most paragraphs with text.
        std::uint64_t paragraphs = 1'000'000;
    };

    explicit TextBudget(const Limits& limits) : limits_(limits) {}

    // Counts text gathered; throws "The document's text is longer than
    // <n> MiB." past the limit.
    void text(std::string_view piece);
    // At the end of the paragraph at `index` of `text`: counts it when it
    // holds text (throws "The document has more than <n> paragraphs." past
    // the limit), drops it when it is blank and the last (the reader skips
    // blank paragraphs).
    void ended(StyledText& text, std::size_t index);

private:
    Limits limits_;
    std::uint64_t text_ = 0;
    std::uint64_t paragraphs_ = 0;
};

}  // namespace auren
