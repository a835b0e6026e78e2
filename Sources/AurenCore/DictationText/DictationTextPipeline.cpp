/*
 * Takes a dictation's segments through seam joining, filler removal, corrections, spoken code and
 * the model fix, and returns the text of each stage with its counts. run first works out the whole
 * corrected text, then replays the segments as growing prefixes and gives each newly released part
 * to process as a chunk. What was held back until the end goes through as the one final chunk, and
 * AIFixTranscript puts the parts together. process codes and then fixes a chunk within one time
 * budget, and keeps throws the fix out if it disturbed a code token. The scheme rests on released
 * text never being taken back: each longer prefix must begin with what was streamed before.
 */
#include "AurenCore/DictationText/DictationTextPipeline.hpp"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

#include "AurenCore/Dictation/WordDiff.hpp"
#include "AurenCore/Language/FillerWords.hpp"
#include "AurenCore/Language/SpokenCodeGrowingText.hpp"
#include "AurenCore/Language/SpokenCodeVocabulary.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/RecognizerVocabulary.hpp"

namespace auren {

// The few helpers of the pipeline, named apart from the module's others.
namespace PipelineText {

// The user-perceived characters of a text in canonical composition, so that
// equal characters compare equal byte for byte.
std::vector<std::string> composedCharacters(std::string_view text) {
    return Graphemes::split(Unicode::nfc(text));
}

// Works on whole characters, so "cafe" does not begin "café", though the bytes of its decomposed
// form would match. An empty start begins any text, which lets the first chunk of a run through.
bool beginsWith(std::string_view text, std::string_view start) {
    const auto whole = composedCharacters(text);
    const auto head = composedCharacters(start);
    return head.size() <= whole.size() && std::equal(head.begin(), head.end(), whole.begin());
}

// `text` without its first `n` characters, as written.
std::string droppingFirst(std::string_view text, std::size_t n) {
    // Callers count n on composed characters, so this relies on composition leaving the number of
    // characters as it was. An n past the end gives an empty string.
    const auto characters = Graphemes::split(text);
    std::string rest;
    for (std::size_t i = n; i < characters.size(); ++i) rest += characters[i];
    return rest;
}

// Where `needle` first stands in `haystack` at or after `from`.
std::optional<std::size_t> firstRun(const std::vector<std::string>& haystack, const std::vector<std::string>& needle,
                                    std::size_t from) {
    // from is tested before the subtraction, which would wrap around on unsigned sizes. An empty
    // needle counts as not found, where std::search would report a match at once.
    if (needle.empty() || from > haystack.size() || needle.size() > haystack.size() - from) return std::nullopt;
    const auto found = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                                   needle.begin(), needle.end());
    if (found == haystack.end()) return std::nullopt;
    return static_cast<std::size_t>(found - haystack.begin());
}

// Also true when from is at or past the end, as when a closing mark is the last character.
bool onlyWhitespaceFrom(const std::vector<std::string>& characters, std::size_t from) {
    for (std::size_t i = from; i < characters.size(); ++i) {
        if (!Characters::isWhitespace(characters[i])) return false;
    }
    return true;
}

// The coder and fixer stay the same throughout a run, so each list ends up either empty or with
// one entry per processed chunk, in order.
struct Chunks {
    std::vector<SpokenCodeFormatter::Outcome> codeOutcomes;
    std::vector<TranscriptFixer::Outcome> fixOutcomes;
    std::int64_t spans = 0;

    void collect(const DictationTextPipeline::ChunkResult& result) {
        if (result.codeOutcome) codeOutcomes.push_back(*result.codeOutcome);
        if (result.fixOutcome) fixOutcomes.push_back(*result.fixOutcome);
        spans += result.codeSpans;
    }
};

}  // namespace PipelineText

// Judged by words, so a difference that WordDiff::normalized evens out does not count as a
// removal.
bool DictationTextPipeline::Output::fillersRemoved() const {
    return WordDiff::normalized(withoutFillers) != WordDiff::normalized(heard);
}

std::vector<std::string> DictationTextPipeline::vocabulary() const {
    return RecognizerVocabulary::merged({wordList, corrections.vocabulary(std::string_view(language))},
                                        vocabularyLimit);
}

std::string DictationTextPipeline::withoutFillers(std::string_view text) const {
    return removeFillers ? FillerWords::remove(text, language) : std::string(text);
}

std::string DictationTextPipeline::cleanedForStreaming(std::string_view text) const {
    return cleanedForStreaming(text, language, removeFillers, corrections, coder.has_value());
}

// The steps run in the order used by run, but in their withholding forms: an end that later words
// could still change must not be released, because run cannot take back a part it has already
// processed.
std::string DictationTextPipeline::cleanedForStreaming(std::string_view text, const std::string& language,
                                                       bool removeFillers, const CorrectionList& corrections,
                                                       bool spokenCode) {
    std::string cleaned = removeFillers ? FillerWords::removeWithholdingTrailingComma(text, language)
                                        : std::string(text);
    cleaned = corrections.applyWithholdingPartialMatch(cleaned);
    if (spokenCode) cleaned = SpokenCode::withholdingTrailingRun(cleaned, std::string_view(language));
    return cleaned;
}

// DictationSeams can be neither copied nor moved; the value is built directly in the caller's
// place. Each call starts with an empty decision cache, so joins that must agree have to share one
// object.
DictationSeams DictationTextPipeline::makeSeams() const {
    return DictationSeams(language, DictationSeams::terms(wordList, corrections, names));
}

// Without seams the segments are only trimmed and joined, capitals untouched. Blank ones are
// skipped so that they leave no double space.
std::string DictationTextPipeline::transcript(const std::vector<std::string>& segments, const DictationSeams* seams) {
    if (seams) return seams->join(segments);
    std::string joined;
    for (const auto& segment : segments) {
        const std::string trimmed = Unicode::trimmedWhitespace(segment);
        if (trimmed.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += trimmed;
    }
    return joined;
}

DictationTextPipeline::ChunkResult DictationTextPipeline::process(std::string_view text, bool isFinal,
                                                                  const std::optional<SpokenCodeFormatter>& coder,
                                                                  const std::optional<TranscriptFixer>& fixer,
                                                                  std::stop_token token, const ChunkSteps& steps) {
    const SystemEnv& env = steps.env;
    // The clock starts before the coding, so time spent there comes off the fixer's budget: with a
    // timeout of 3 s and 1 s of coding, the fixer gets 2 s.
    const auto start = env.bootNow();

    ChunkResult result;
    result.coded = std::string(text);
    // Lives beyond the coding step because its tokens are needed again to check the fixed text.
    std::optional<SpokenCodeFormatter::Result> formatted;
    if (coder) {
        formatted = coder->format(text, token);
        result.coded = formatted->text;
        result.codeSpans = static_cast<std::int64_t>(formatted->spans);
        result.codeOutcome = formatted->outcome;
    }
    // No fix outcome is set here, which tells a chunk without a fixer from one whose fix failed.
    if (!fixer) {
        result.text = result.coded;
        return result;
    }

    const auto remaining = fixer->timeout - std::chrono::duration_cast<std::chrono::nanoseconds>(env.bootNow() - start);
    // remaining may be negative after slow coding. Below the minimum the fixer is not called at
    // all, and the coded text stands.
    if (remaining < minimumFixTime) {
        result.text = result.coded;
        result.fixOutcome = TranscriptFixer::Outcome::timedOut;
    } else {
        // Without backticks a bare token at the chunk's end would take the
        // fixer's closing punctuation as part of it: such a chunk is never
        // fixed as final, so its end stays as coded.
        bool finalForFixer = isFinal;
        if (coder && !coder->backticks) {
            finalForFixer = isFinal && !formatted->endsWithToken && !endsWithToken(result.coded);
        }
        // The fixer is shared by all chunks and const here; the shortened timeout belongs to this
        // chunk alone, so it goes on a copy. A steps.fix, when set, gets that same copy in place
        // of the direct call.
        TranscriptFixer copy = *fixer;
        copy.timeout = remaining;
        const TranscriptFixer::Result fixed = steps.fix ? steps.fix(copy, result.coded, finalForFixer, token)
                                                        : copy.fix(result.coded, finalForFixer, token);
        result.text = fixed.text;
        result.fixOutcome = fixed.outcome;
    }

    // One disturbed token discards the fix of the whole chunk, and whatever outcome the fixer gave
    // is replaced by rejected.
    if (formatted && !keeps(formatted->tokens, result.coded, result.text)) {
        result.text = result.coded;
        result.fixOutcome = TranscriptFixer::Outcome::rejected;
    }
    return result;
}

DictationTextPipeline::Output DictationTextPipeline::run(const std::vector<std::string>& segments,
                                                         std::stop_token token) const {
    using PipelineText::beginsWith;
    using PipelineText::composedCharacters;
    using PipelineText::droppingFirst;

    const DictationSeams seams = makeSeams();
    // Has to come before the first join: a seam decided without a spelling answer keeps its
    // capital, and the cached decision would then hold for the rest of this run.
    seams.prepare(segments, seamPreparation, token);

    const std::string heard = seams.join(segments);
    const std::string filtered = Unicode::trimmedWhitespace(withoutFillers(heard));
    const CorrectionList::Applied applied = corrections.applyCounting(filtered);
    const std::string& corrected = applied.text;
    const auto count = static_cast<std::int64_t>(applied.count);

    // With no text left, or with neither step set up, coded and written are simply the corrected
    // text. An empty text also reports both steps as not taking part, even if they are set up.
    if ((!coder && !fixer) || corrected.empty()) {
        return Output{heard, filtered, corrected, corrected, corrected, count, false, 0, {}, false, 0, {}};
    }

    // S, C and W: streamed, coded and written so far.
    std::string streamed;
    std::string coded;
    std::string written;
    PipelineText::Chunks chunks;
    bool intact = true;
    // If the cleaned prefixes are "Open the" and then "Open the file", the second round processes
    // only " file", with its leading space, so that plain appending rebuilds the text.
    for (std::size_t i = 1; i <= segments.size(); ++i) {
        const std::vector<std::string> first(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(i));
        const std::string cleaned = cleanedForStreaming(seams.join(first));
        // Later words have changed text that was already processed, so the chunks no longer line
        // up with the whole. Those done so far are kept, but no further chunk is processed.
        if (!beginsWith(cleaned, streamed)) {
            intact = false;
            break;
        }
        const std::string next = droppingFirst(cleaned, composedCharacters(streamed).size());
        // Everything new was withheld; it comes out with a later segment or in the rest.
        if (next.empty()) continue;
        const ChunkResult chunk = process(next, false, coder, fixer, token, steps);
        chunks.collect(chunk);
        streamed += next;
        coded += chunk.coded;
        written += chunk.text;
    }

    // The corrected text has nothing withheld, so the rest is what streaming held back. It stays
    // empty as an optional when the corrected text does not begin with the streamed one, which is
    // different from a rest of no characters.
    std::optional<std::string> rest;
    if (beginsWith(corrected, streamed)) rest = droppingFirst(corrected, composedCharacters(streamed).size());
    std::optional<std::string> restWritten = rest;
    std::optional<std::string> restCoded = rest;
    // A rest that is blank, or that follows a broken replay, is not processed but still takes part
    // in the final text as it stands.
    if (intact && rest && !Unicode::trimmedWhitespace(*rest).empty()) {
        const ChunkResult chunk = process(*rest, true, coder, fixer, token, steps);
        chunks.collect(chunk);
        restWritten = chunk.text;
        restCoded = chunk.coded;
    }

    // If neither the chunks nor the rest were altered, the parts are not put together again and
    // the corrected text is used as it is. Differences of Unicode composition alone do not count
    // as a change.
    const bool changed = !Unicode::canonicallyEqual(written, streamed) ||
                         !Unicode::canonicallyEqual(restWritten.value_or(""), rest.value_or(""));
    std::optional<std::string> finalWritten;
    std::optional<std::string> finalCoded;
    if (changed) {
        finalWritten = AIFixTranscript::final(written, restWritten);
        finalCoded = AIFixTranscript::final(coded, restCoded);
    }

    Output output{heard, filtered, corrected, corrected, corrected, count, coder.has_value(),
                  chunks.spans, std::move(chunks.codeOutcomes), fixer.has_value(), 0, std::move(chunks.fixOutcomes)};
    output.written = Unicode::trimmedWhitespace(finalWritten ? *finalWritten : corrected);
    if (finalCoded) output.coded = *finalCoded;
    // Measured from the coded text, not the corrected one, so that words altered by spoken code
    // are not counted as the model's.
    if (finalWritten) output.aiChangedWords = WordDiff::changedWordCount(finalCoded.value_or(corrected), *finalWritten);
    return output;
}

// Every token must turn up in the candidate in the same order and with the same character on each
// side. For the token `foo` in "run `foo` now", "Run `foo` now." passes, but "run `foo`, now"
// fails because a comma has replaced the space.
bool DictationTextPipeline::keeps(const std::vector<std::string>& tokens, std::string_view source,
                                  std::string_view candidate) {
    using PipelineText::composedCharacters;
    if (tokens.empty()) return true;
    const auto sourceCharacters = composedCharacters(source);
    const auto candidateCharacters = composedCharacters(candidate);
    static const std::set<std::string> closings{".", "!", "?", "\u2026"};

    // No value means the edge of the text, so a token that opened the source must also open the
    // candidate.
    const auto before = [](const std::vector<std::string>& text, std::size_t at) -> std::optional<std::string> {
        if (at == 0) return std::nullopt;
        return text[at - 1];
    };
    const auto after = [](const std::vector<std::string>& text, std::size_t end) -> std::optional<std::string> {
        if (end >= text.size()) return std::nullopt;
        return text[end];
    };

    // Both searches move on past each match, so a token listed twice needs two separate places in
    // both texts.
    std::size_t sourceFrom = 0;
    std::size_t candidateFrom = 0;
    for (const auto& token : tokens) {
        const auto tokenCharacters = composedCharacters(token);
        const auto inSource = PipelineText::firstRun(sourceCharacters, tokenCharacters, sourceFrom);
        const auto inCandidate = PipelineText::firstRun(candidateCharacters, tokenCharacters, candidateFrom);
        // An empty token also ends here, since firstRun never finds one; the call to front() below
        // therefore has a character to read.
        if (!inSource || !inCandidate) return false;
        const std::size_t sourceEnd = *inSource + tokenCharacters.size();
        const std::size_t candidateEnd = *inCandidate + tokenCharacters.size();

        // The one change allowed beside a token: a backticked token that ends the source may gain
        // a single closing mark. "call `foo`" may become "call `foo`.", but not "call `foo`!!", as
        // only white space may follow the first mark.
        const auto closing = after(candidateCharacters, candidateEnd);
        const bool closingAllowed = tokenCharacters.front() == "`" &&
                                    PipelineText::onlyWhitespaceFrom(sourceCharacters, sourceEnd) && closing &&
                                    closings.contains(*closing) &&
                                    PipelineText::onlyWhitespaceFrom(candidateCharacters, candidateEnd + 1);

        if (before(sourceCharacters, *inSource) != before(candidateCharacters, *inCandidate)) return false;
        if (after(sourceCharacters, sourceEnd) != closing && !closingAllowed) return false;

        sourceFrom = sourceEnd;
        candidateFrom = candidateEnd;
    }
    return true;
}

// Looks at the last word only. Its closing punctuation comes off first, so that the full stop of a
// plain "done." cannot make it pass for a token; a word made up of such marks alone gives false.
bool DictationTextPipeline::endsWithToken(std::string_view text) {
    const auto words = Graphemes::splitAtWhitespace(text);
    if (words.empty()) return false;
    auto characters = Graphemes::split(words.back());
    static const std::set<std::string> closing{".", "!", "?", "\u2026", ",", ";", ":"};
    while (!characters.empty() && closing.contains(characters.back())) characters.pop_back();
    return std::any_of(characters.begin(), characters.end(),
                       [](const std::string& character) { return SpokenCode::isSymbol(character); });
}

}  // namespace auren
