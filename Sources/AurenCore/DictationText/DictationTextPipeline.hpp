#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/DictationText/DictationSeams.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/SpokenCodeFormatter.hpp"
#include "AurenCore/TextRepair/TranscriptFixer.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {

// The text settings and steps of one dictation, from the recognized text to
// the text typed into the focused field: filler words removed, the user's
// corrections applied, spoken symbols written as code tokens (the coder) and
// misheard words fixed by the local model (the fixer), in that order.
//
// A live dictation cleans its committed text with `cleanedForStreaming` after
// every update, sends each new stretch through `process` (not final), one
// call at a time in text order, and the rest of the final text once more
// (final). `run` replays a finished dictation that way, from its segments.
//
// Texts are compared as user-perceived characters (grapheme clusters) under
// canonical equivalence; "begins with" and "the first n characters" count
// the same characters. `process` and `run` block their thread (callers on an
// executor offload them); they keep nothing between calls and never throw.
struct DictationTextPipeline {
    // The result of one chunk.
    struct ChunkResult {
        std::string text;   // to be written
        std::string coded;  // after spoken code; the chunk itself without a coder
        std::int64_t codeSpans = 0;
        std::optional<SpokenCodeFormatter::Outcome> codeOutcome;  // none without a coder
        std::optional<TranscriptFixer::Outcome> fixOutcome;       // none without a fixer

        bool operator==(const ChunkResult&) const = default;
    };

    // Every intermediate text of a replayed dictation.
    struct Output {
        std::string heard;           // the segments joined at their seams
        std::string withoutFillers;  // `heard` without fillers (when removed), trimmed
        std::string corrected;       // `withoutFillers` with the corrections applied
        std::string coded;           // after spoken code
        std::string written;         // as written
        std::int64_t corrections = 0;  // correction replacements made in `corrected`
        bool spokenCode = false;
        std::int64_t codeSpans = 0;  // over all chunks
        std::vector<SpokenCodeFormatter::Outcome> codeOutcomes;  // one a chunk, in chunk order
        bool aiFixed = false;
        std::int64_t aiChangedWords = 0;  // from the coded to the written text
        std::vector<TranscriptFixer::Outcome> aiOutcomes;  // one a chunk, in chunk order

        // Whether removing fillers changed the words, letter case and the
        // punctuation at word edges aside.
        bool fillersRemoved() const;

        bool operator==(const Output&) const = default;
    };

    // How a chunk's fix is asked: the fixer's copy (with the chunk's
    // remaining budget as its `timeout`), the coded text and the final flag.
    using FixCall = std::function<TranscriptFixer::Result(const TranscriptFixer& copy, std::string_view text,
                                                          bool isFinal, std::stop_token token)>;

    // What a chunk reads and calls besides its own steps: the caller's
    // environment (a test passes its own to move the clock) and, when a test
    // sees or scripts it, the fix.
    struct ChunkSteps {
        // Its boot clock times each chunk's budget.
        std::reference_wrapper<const SystemEnv> env;
        // Asks the fix; empty: `copy.fix(text, isFinal, token)`.
        FixCall fix;
    };

    // A chunk's budget (the fixer's `timeout`) below which the fix is not asked.
    static constexpr std::chrono::milliseconds minimumFixTime{400};
    // The seam spell checks' time before a replay joins its segments.
    static constexpr std::chrono::seconds seamPreparation{2};
    // The recognizer's contextual strings at most.
    static constexpr std::int64_t vocabularyLimit = 100;

    std::string language;  // the dictation language identifier
    bool removeFillers = false;
    CorrectionList corrections;
    std::vector<std::string> wordList;  // the word list's terms
    std::vector<std::string> names;     // people's names; seam terms only
    std::optional<SpokenCodeFormatter> coder;  // present when spoken code is on
    std::optional<TranscriptFixer> fixer;      // present when the fix is on and usable
    ChunkSteps steps;                          // every chunk of `run` goes through these

    // The recognizer's contextual strings: the word-list terms, then the
    // corrections' vocabulary for the language, at most 100. Names are not
    // among them.
    std::vector<std::string> vocabulary() const;

    // The text without filler words when `removeFillers`, else unchanged.
    std::string withoutFillers(std::string_view text) const;

    // Fillers and corrections applied to the text recognized so far, holding
    // back its end that later words could still change: a final comma (when
    // fillers are removed), the first words of a longer heard phrase and,
    // with a coder, a trailing run of spoken symbol words.
    std::string cleanedForStreaming(std::string_view text) const;
    static std::string cleanedForStreaming(std::string_view text, const std::string& language, bool removeFillers,
                                           const CorrectionList& corrections, bool spokenCode);

    // A new seam joiner for this dictation's language and terms.
    DictationSeams makeSeams() const;

    // The segments joined by `seams`; without one, each trimmed, the empty
    // ones dropped, the rest one space apart.
    static std::string transcript(const std::vector<std::string>& segments, const DictationSeams* seams);

    // One stretch of cleaned text through spoken code and the fix, on one
    // budget: the fixer's `timeout`, from which the coder's time is spent
    // first. A fix that touches a code token or its neighbours is undone.
    static ChunkResult process(std::string_view text, bool isFinal, const std::optional<SpokenCodeFormatter>& coder,
                               const std::optional<TranscriptFixer>& fixer, std::stop_token token,
                               const ChunkSteps& steps);

    // A finished dictation, given as its recognized segments, streamed again
    // chunk by chunk as a live dictation streams it.
    Output run(const std::vector<std::string>& segments, std::stop_token token = {}) const;

    // Whether every token of `source` (in order) stands in `candidate`
    // unchanged, in the same order, with the same characters on either side;
    // only a final "." "!" "?" or "…" right after a final backticked token
    // may be added.
    static bool keeps(const std::vector<std::string>& tokens, std::string_view source, std::string_view candidate);

    // Whether the last word of `text`, its closing punctuation aside, holds
    // a code symbol: "main.py." and "see ~/notes" do, "done." does not.
    static bool endsWithToken(std::string_view text);
};

}  // namespace auren
