#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/Language/SpokenCodeSpan.hpp"
#include "AurenCore/Language/SpokenCodeVocabulary.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {

// Formats the code tokens a user dictates with spoken symbol words or letter
// by letter ("dot slash scripts slash restart dash app dot S. H.") as they
// would be typed ("./scripts/restart-app.sh"), optionally between backticks,
// inside one chunk of dictated text. It asks the model first, within
// `timeout`, checks every token of the reply against the spoken words and the
// user's taught corrections, and otherwise uses the rules. Never throws.
//
// Every position here (spans, frozen ranges) is a UTF-8 byte range of the
// text it belongs to; the core of the chunk and the prompt text share them.
struct SpokenCodeFormatter {
    enum class Outcome { skipped, model, rejected, timedOut, failed, noModel };

    struct Result {
        std::string text;                 // the formatted text, or the input unchanged
        Outcome outcome = Outcome::skipped;
        std::size_t spans = 0;            // code tokens written
        std::vector<std::string> tokens;  // in span order, between backticks when `backticks` is on
        bool endsWithToken = false;       // a span reaches the end of the core

        bool operator==(const Result&) const = default;
    };

    // What one model attempt produces; none stands for a rejected reply.
    struct SpanList {
        std::vector<SpokenCode::Span> spans;
        bool operator==(const SpanList&) const = default;
    };

    // Longer chunks (in characters, white space at the ends aside) are not formatted.
    static constexpr std::size_t maximumCharacters = 4000;

    static const std::string instructions;

    bool backticks = false;
    std::optional<std::string> language;  // handed unchanged to the rules; none: English and French
    CorrectionList corrections;           // only the meant side of the entries is read
    std::chrono::nanoseconds timeout{};   // of one model attempt
    ModelFunction model;                  // empty: rules only

    bool hasModel() const { return static_cast<bool>(model); }

    // The whole operation on one chunk. Stopping `caller` ends a model attempt
    // as `failed`; the rules are used then.
    Result format(std::string_view text, std::stop_token caller = {}) const;

    // Every occurrence in `text` of the meant side of a taught correction
    // (trimmed), character for character, also inside longer words.
    std::vector<UTF8Range> frozenRanges(std::string_view text) const;

    // The spans a model reply proposes for `text`, each accepted token kept,
    // each refused one repaired by the rules or dropped; none when the reply
    // does not fit the text, and none either once `stop` is requested (the
    // search for the placements checks it as it goes).
    std::optional<std::vector<SpokenCode::Span>> read(std::string_view reply, std::string_view text,
                                                      const std::vector<UTF8Range>& frozen,
                                                      std::stop_token stop = {}) const;

    // The rule spans of `text` that keep the frozen ranges.
    std::vector<SpokenCode::Span> fallback(std::string_view text, const std::vector<UTF8Range>& frozen) const;

    // The reply without an echoed "Reply:" or "Text:" label (unless the text
    // itself begins with it) and without the wrapping the reply guard removes.
    static std::string sanitized(std::string_view reply, std::string_view text);

    // Whether replacing `range` of `text` by `token` keeps every frozen range:
    // one inside the range must appear verbatim in the token, with the token's
    // parts before and after it said by the words before and after it.
    static bool keepsFrozen(UTF8Range range, std::string_view token, std::string_view text,
                            const std::vector<UTF8Range>& frozen, SpokenCode::Language language);

    // Sorted by start and joined where they overlap; ranges that only touch stay apart.
    static std::vector<UTF8Range> merged(std::vector<UTF8Range> ranges);

private:
    SpokenCode::Language rulesLanguage() const { return language ? SpokenCode::Language(*language) : std::nullopt; }
};

constexpr std::array<EnumCase<SpokenCodeFormatter::Outcome>, 6> enumCases(SpokenCodeFormatter::Outcome) {
    using Outcome = SpokenCodeFormatter::Outcome;
    return {{{Outcome::skipped, "skipped"},
             {Outcome::model, "model"},
             {Outcome::rejected, "rejected"},
             {Outcome::timedOut, "timedOut"},
             {Outcome::failed, "failed"},
             {Outcome::noModel, "noModel"}}};
}

}  // namespace auren
