/*
 * Rewrites stretches of a segment's text while keeping word times and a record of what was heard.
 * Working::of turns a segment into text, timed words and marks; applying filters the replacements
 * into ordered, non-overlapping regions and sends them through one WordFixesPass; finished turns
 * the marks back into fixes by word index. The pass walks the old text once with separate cursors
 * for text, words and marks, so regions must arrive in text order and finish must come last. Timed
 * words must lie in order inside the text, which both Working::of and applying check first.
 */
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::WordFixes {

namespace {

std::int64_t wordFixesLength(std::u16string_view units) { return static_cast<std::int64_t>(units.size()); }

// True when units [offset, offset + length) lie inside text of `textLength` units.
bool wordFixesInside(std::int64_t offset, std::int64_t length, std::int64_t textLength) {
    return offset >= 0 && length >= 0 && offset <= textLength && length <= textLength - offset;
}

// Timed words in text order, none before the end of the one ahead of it
// (empty ones allowed), all inside the text.
bool wordFixesWordsFit(const std::vector<TimedWord>& words, std::int64_t textLength) {
    // Moves to each word's end in turn, so an overlap is refused while touching words pass: a word
    // at 0 to 5 may be followed by one at 5 but not at 4.
    std::int64_t previousEnd = 0;
    for (const auto& word : words) {
        if (!wordFixesInside(word.utf16Offset, word.utf16Length, textLength)) return false;
        if (word.utf16Offset < previousEnd) return false;
        previousEnd = word.utf16Offset + word.utf16Length;
    }
    return true;
}

// The mark of a stored fix over the segment's effective words, or nothing
// when the fix does not fit them.
std::optional<Working::Mark> wordFixesMark(const TranscriptWordFix& fix, const std::vector<EffectiveWord>& words,
                                           std::int64_t textLength) {
    if (fix.first < 0 || fix.first >= fix.end || fix.end > static_cast<std::int64_t>(words.size())) return std::nullopt;
    if (fix.heardWords && (*fix.heardWords < 1 || *fix.heardWords > wordFixesLength(UTF16::units(fix.heard)))) {
        return std::nullopt;
    }
    const EffectiveWord& first = words[static_cast<std::size_t>(fix.first)];
    const EffectiveWord& last = words[static_cast<std::size_t>(fix.end - 1)];
    if (!wordFixesInside(first.utf16Offset, first.utf16Length, textLength)) return std::nullopt;
    if (!wordFixesInside(last.utf16Offset, last.utf16Length, textLength)) return std::nullopt;
    const HalfOpenRange range{first.utf16Offset, last.utf16Offset + last.utf16Length};
    if (range.isEmpty()) return std::nullopt;
    // Marks hold text positions because word indexes stop being valid once words are inserted or
    // removed; finished works the indexes out again.
    return Working::Mark{range, fix.heard, fix.kind, fix.heardWords, fix.deleted};
}

bool wordFixesIsLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool wordFixesIsTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// True when `position` falls between the two halves of a surrogate pair.
bool wordFixesSplitsPair(std::u16string_view units, std::int64_t position) {
    if (position <= 0 || position >= wordFixesLength(units)) return false;
    const auto at = static_cast<std::size_t>(position);
    return wordFixesIsLead(units[at - 1]) && wordFixesIsTrail(units[at]);
}

// An accepted replacement: the stretch of the old text it rewrites (widened
// to whole timed words) and the indexes of the first and last words it covers.
struct WordFixRegion {
    HalfOpenRange range;
    std::size_t firstToken = 0;
    std::size_t lastToken = 0;
    // Points into the caller's replacement list, which must stay alive and unmoved until the pass
    // is done.
    const Replacement* replacement = nullptr;
};

bool wordFixesOnlyWhitespace(const std::string& text) { return WordTiming::whitespaceTokens(text).empty(); }

// The words of the text the replacements are measured against: the timed
// words, or the white-space tokens of the text when there are none.
std::vector<HalfOpenRange> wordFixesTokens(const Working& working, std::u16string_view units) {
    if (working.words.empty()) return tokens(units);
    std::vector<HalfOpenRange> ranges;
    ranges.reserve(working.words.size());
    for (const auto& word : working.words) {
        ranges.push_back(HalfOpenRange{word.utf16Offset, word.utf16Offset + word.utf16Length});
    }
    return ranges;
}

// The replacements that apply cleanly, in order of their lower bounds.
std::vector<WordFixRegion> wordFixesRegions(const std::vector<Replacement>& replacements, const Working& working,
                                            std::u16string_view units) {
    const std::int64_t length = wordFixesLength(units);
    const bool timed = !working.words.empty();
    const std::vector<HalfOpenRange> tokenRanges = wordFixesTokens(working, units);
    std::vector<const Replacement*> ordered;
    ordered.reserve(replacements.size());
    for (const auto& replacement : replacements) ordered.push_back(&replacement);
    // The sort is stable so that, of replacements with the same lower bound, the one given first
    // is tried first.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Replacement* a, const Replacement* b) {
        return a->range.lowerBound < b->range.lowerBound;
    });
    std::vector<WordFixRegion> regions;
    for (const Replacement* replacement : ordered) {
        const HalfOpenRange asked = replacement->range;
        if (asked.lowerBound < 0 || asked.isEmpty() || asked.upperBound > length) continue;
        if (replacement->kind != TranscriptWordFixKind::liveCorrection && wordFixesOnlyWhitespace(replacement->text)) {
            continue;
        }
        // Token ends never decrease, so the first token that may overlap is found by bisection.
        auto token = std::partition_point(tokenRanges.begin(), tokenRanges.end(), [&](const HalfOpenRange& range) {
            return range.upperBound <= asked.lowerBound;
        });
        std::optional<std::size_t> first, last;
        for (; token != tokenRanges.end() && token->lowerBound < asked.upperBound; ++token) {
            if (!token->overlaps(asked)) continue;
            const auto index = static_cast<std::size_t>(token - tokenRanges.begin());
            if (!first) first = index;
            last = index;
        }
        if (!first) continue;
        HalfOpenRange range = asked;
        if (timed) {
            // Widening takes in whole words: with a word at 0 to 5, a request for 0 to 4 becomes
            // the region 0 to 5. The asked range stays as it was, and apply puts the unasked unit
            // back.
            range.lowerBound = std::min(range.lowerBound, tokenRanges[*first].lowerBound);
            range.upperBound = std::max(range.upperBound, tokenRanges[*last].upperBound);
        }
        // Regions are accepted from left to right without overlap, so comparing with the last one
        // is enough. The widened range counts: requests for 0 to 2 and 3 to 5 inside one timed
        // word at 0 to 5 both widen to 0 to 5, and the second is dropped.
        if (!regions.empty() && range.lowerBound < regions.back().range.upperBound) continue;
        // A cut between the halves of a surrogate pair would leave two stray halves.
        const bool cutsPair = wordFixesSplitsPair(units, range.lowerBound)
                              || wordFixesSplitsPair(units, range.upperBound)
                              || wordFixesSplitsPair(units, asked.lowerBound)
                              || wordFixesSplitsPair(units, asked.upperBound);
        if (cutsPair) continue;
        const bool overMark = std::any_of(working.marks.begin(), working.marks.end(),
                                          [&](const Working::Mark& mark) { return mark.range.overlaps(range); });
        if (overMark) continue;
        regions.push_back(WordFixRegion{range, *first, *last, replacement});
    }
    return regions;
}

// Builds the new text, words and marks in one pass over the old ones.
class WordFixesPass {
public:
    // Only the marks are copied, because they are sorted here; the words are held by reference and
    // the text as a view, so both arguments must outlive the pass.
    WordFixesPass(const Working& working, std::u16string_view units)
        : old_(units), words_(working.words), marks_(working.marks), timed_(!working.words.empty()) {
        std::stable_sort(marks_.begin(), marks_.end(), [](const Working::Mark& a, const Working::Mark& b) {
            return a.range.lowerBound < b.range.lowerBound;
        });
        text_.reserve(units.size());
    }

    void apply(const WordFixRegion& region) {
        const Replacement& replacement = *region.replacement;
        const HalfOpenRange asked = replacement.range;
        // The untouched text before the region goes in first, so that the length taken next is the
        // region's start in the new text.
        copyUpTo(region.range.lowerBound);
        const std::int64_t start = wordFixesLength(text_);
        const std::u16string inserted = UTF16::units(replacement.text);
        // The parts of the widened words that were not asked for. Replacing 0 to 4 of "hello" with
        // "Jell" leaves before empty and after "o", so the region becomes "Jello".
        const std::u16string_view before = slice(region.range.lowerBound, asked.lowerBound);
        const std::u16string_view after = slice(asked.upperBound, region.range.upperBound);
        const std::u16string_view oldRegion = slice(region.range.lowerBound, region.range.upperBound);
        std::u16string newRegion;
        newRegion.reserve(before.size() + inserted.size() + after.size());
        newRegion.append(before).append(inserted).append(after);
        text_.append(newRegion);
        const std::int64_t insertedAt = start + wordFixesLength(before);

        if (!inserted.empty()) {
            std::optional<std::int64_t> heardWords = replacement.heardWords;
            const bool automatic = replacement.kind == TranscriptWordFixKind::correction
                                   || replacement.kind == TranscriptWordFixKind::term;
            if (!heardWords && automatic) {
                // Both token indexes are inclusive: first 2 and last 3 make 2 heard words.
                heardWords = static_cast<std::int64_t>(region.lastToken - region.firstToken + 1);
            }
            // The mark covers the inserted text alone, without the kept parts around it. When no
            // heard text was given, the old text of the asked range is recorded, not that of the
            // widened region.
            marksOut_.push_back(Working::Mark{
                HalfOpenRange{insertedAt, insertedAt + wordFixesLength(inserted)},
                replacement.heard.value_or(UTF16::decoded(slice(asked.lowerBound, asked.upperBound))),
                replacement.kind, heardWords, replacement.deleted});
        }
        if (timed_) {
            // The covered words: every word not yet copied up to the last one the region covers.
            const std::size_t from = std::min(wordCursor_, region.lastToken);
            const std::size_t to = region.lastToken + 1;
            // Moving past the covered words keeps copyUpTo and finish from writing them a second
            // time.
            wordCursor_ = to;
            const std::int64_t insertedLength = wordFixesLength(inserted);
            // Supplied words are used only if each lies inside the inserted text. An empty list
            // passes this test too and leaves the region without timed words.
            const bool ownWordsFit = replacement.words
                                     && std::all_of(replacement.words->begin(), replacement.words->end(),
                                                    [&](const TimedWord& w) {
                                                        return wordFixesInside(w.utf16Offset, w.utf16Length,
                                                                               insertedLength);
                                                    });
            if (ownWordsFit) {
                appendShifted(*replacement.words, 0, replacement.words->size(), insertedAt);
            } else if (newRegion == oldRegion) {
                // The text did not change, so the words keep their times and confidence and move
                // by the region's displacement: a region from 10 that now starts at 12 shifts them
                // by 2.
                appendShifted(words_, from, to, start - region.range.lowerBound);
            } else {
                // The whole new region is split, not the inserted text alone, so a word made of
                // kept and new parts comes out as one.
                appendSpread(from, to, newRegion, start);
            }
        }
        cursor_ = region.range.upperBound;
    }

    // Copies what is left and moves the results out, so a pass can be used only once.
    Working finish() {
        copyUpTo(wordFixesLength(old_));
        // Words at the very end of the text (empty ones) stay too.
        appendShifted(words_, wordCursor_, words_.size(), shift());
        wordCursor_ = words_.size();
        return Working{UTF16::decoded(text_), std::move(wordsOut_), std::move(marksOut_)};
    }

private:
    // How far text after the cursor has moved: once 3 units have become 5, later positions shift
    // by 2. It holds only while the new text and the cursor are both up to date.
    std::int64_t shift() const { return wordFixesLength(text_) - cursor_; }

    std::u16string_view slice(std::int64_t from, std::int64_t to) const {
        return old_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }

    // Copies the old text from the cursor up to `position`, with the words
    // and marks that start before it, moved by the running shift.
    void copyUpTo(std::int64_t position) {
        // The shift is read before the append and the cursor change, as either alone would upset
        // it. The position must not lie before the cursor, since slice casts the difference to an
        // unsigned size.
        const std::int64_t moved = shift();
        text_.append(slice(cursor_, position));
        cursor_ = position;
        // The comparison is strict, so a word that starts exactly at the region stays uncopied for
        // apply to deal with.
        while (wordCursor_ < words_.size() && words_[wordCursor_].utf16Offset < position) {
            TimedWord word = words_[wordCursor_++];
            word.utf16Offset += moved;
            wordsOut_.push_back(std::move(word));
        }
        // No region overlaps a mark, so a mark that starts before the region also ends by then,
        // and one shift suits both its bounds.
        while (markCursor_ < marks_.size() && marks_[markCursor_].range.lowerBound < position) {
            Working::Mark mark = marks_[markCursor_++];
            mark.range.lowerBound += moved;
            mark.range.upperBound += moved;
            marksOut_.push_back(std::move(mark));
        }
    }

    void appendShifted(const std::vector<TimedWord>& words, std::size_t from, std::size_t to, std::int64_t moved) {
        for (std::size_t i = from; i < to; ++i) {
            TimedWord word = words[i];
            word.utf16Offset += moved;
            wordsOut_.push_back(std::move(word));
        }
    }

    // The tokens of the new region text as words spread evenly over the
    // covered words' time, the last one ending exactly where they ended.
    void appendSpread(std::size_t from, std::size_t to, std::u16string_view newRegion, std::int64_t start) {
        const double begin = words_[from].start;
        // An end before the start is raised to the start, so the spread never runs backwards in
        // time.
        const double end = words_[to - 1].end > begin ? words_[to - 1].end : begin;
        std::optional<double> confidence;
        for (std::size_t i = from; i < to; ++i) {
            const auto& value = words_[i].confidence;
            // The new words share the lowest confidence known among the covered ones; words
            // without one are passed over, and if none has one it stays absent.
            if (value && (!confidence || *value < *confidence)) confidence = value;
        }
        auto spread = WordTiming::whitespaceTokens(UTF16::decoded(newRegion));
        const double count = static_cast<double>(spread.size());
        for (std::size_t k = 0; k < spread.size(); ++k) {
            const double index = static_cast<double>(k);
            // Three tokens from time 2 to 5 get 2 to 3, 3 to 4 and 4 to 5. The last takes the end
            // itself, so rounding cannot move it. With no tokens the loop is not entered and
            // nothing is divided by zero.
            const double wordEnd = k + 1 == spread.size() ? end : begin + (index + 1) * (end - begin) / count;
            wordsOut_.push_back(TimedWord{std::move(spread[k].text), begin + index * (end - begin) / count, wordEnd,
                                          start + spread[k].utf16Offset, spread[k].utf16Length, confidence});
        }
    }

    std::u16string_view old_;
    const std::vector<TimedWord>& words_;
    std::vector<Working::Mark> marks_;
    bool timed_;
    std::u16string text_;
    std::vector<TimedWord> wordsOut_;
    std::vector<Working::Mark> marksOut_;
    std::int64_t cursor_ = 0;
    std::size_t wordCursor_ = 0;
    std::size_t markCursor_ = 0;
};

}  // namespace

std::vector<HalfOpenRange> tokens(std::u16string_view units) {
    std::vector<HalfOpenRange> ranges;
    for (const auto& token : WordTiming::whitespaceTokens(UTF16::decoded(units))) {
        ranges.push_back(HalfOpenRange{token.utf16Offset, token.utf16Offset + token.utf16Length});
    }
    return ranges;
}

std::optional<Working> Working::of(const TranscriptSegment& segment, bool preservingExistingFixes) {
    const std::int64_t length = wordFixesLength(UTF16::units(segment.text));
    if (!wordFixesWordsFit(segment.words, length)) return std::nullopt;
    Working working{segment.text, segment.words, {}};
    // Without preservation the marks stay empty, so the segment that finished builds later holds
    // none of the earlier fixes.
    if (!preservingExistingFixes || !segment.fixes) return working;
    const std::vector<EffectiveWord> effective = WordTiming::effectiveWords(segment);
    for (const auto& fix : *segment.fixes) {
        auto mark = wordFixesMark(fix, effective, length);
        // One fix that does not fit refuses the whole segment, so no record of what was heard is
        // lost silently.
        if (!mark) return std::nullopt;
        working.marks.push_back(std::move(*mark));
    }
    return working;
}

Working applying(const std::vector<Replacement>& replacements, const Working& working) {
    const std::u16string units = UTF16::units(working.text);
    // Timed words that do not fit the text cannot be cut safely.
    if (!wordFixesWordsFit(working.words, wordFixesLength(units))) return working;
    // All regions are chosen against the unchanged text before the first is written, so their
    // ranges stay valid for the whole pass.
    const std::vector<WordFixRegion> regions = wordFixesRegions(replacements, working, units);
    if (regions.empty()) return working;
    WordFixesPass pass(working, units);
    for (const auto& region : regions) pass.apply(region);
    return pass.finish();
}

TranscriptSegment finished(const Working& working, const TranscriptSegment& segment) {
    TranscriptSegment result = segment;
    result.text = working.text;
    result.words = working.words;
    const std::int64_t length = wordFixesLength(UTF16::units(result.text));
    // Computed from the new text and words, because a fix's indexes count these and not the old
    // segment's.
    const std::vector<EffectiveWord> effective = WordTiming::effectiveWords(result);
    std::vector<TranscriptWordFix> fixes;
    for (const auto& mark : working.marks) {
        std::optional<std::int64_t> first, last;
        for (std::size_t i = 0; i < effective.size(); ++i) {
            const EffectiveWord& word = effective[i];
            if (!wordFixesInside(word.utf16Offset, word.utf16Length, length)) continue;
            if (!mark.range.overlaps(HalfOpenRange{word.utf16Offset, word.utf16Offset + word.utf16Length})) continue;
            if (!first) first = static_cast<std::int64_t>(i);
            last = static_cast<std::int64_t>(i);
        }
        if (!first) continue;
        // The stored end is one past the last word: with words at 0 to 5 and 6 to 11, a mark at 6
        // to 11 gives first 1 and end 2.
        fixes.push_back(TranscriptWordFix{*first, *last + 1, mark.heard, mark.kind, mark.heardWords, mark.deleted});
    }
    result.fixes = fixes.empty() ? std::nullopt : std::optional(std::move(fixes));
    return result;
}

Counts Counts::of(const Transcript& transcript) {
    Counts counts;
    for (const auto& segment : transcript.segments) {
        if (!segment.fixes) continue;
        for (const auto& fix : *segment.fixes) {
            if (fix.kind == TranscriptWordFixKind::correction) ++counts.corrections;
            if (fix.kind == TranscriptWordFixKind::term) ++counts.terms;
        }
    }
    return counts;
}

std::vector<Replacement> corrections(const Working& working, const CorrectionList& list) {
    std::vector<Replacement> replacements;
    for (const auto& match : list.matches(working.text)) {
        const auto lower = static_cast<std::int64_t>(match.range.location.value);
        // Heard text and count are left absent, so apply records the matched text and the number
        // of words it covers.
        replacements.push_back(Replacement{HalfOpenRange{lower, lower + static_cast<std::int64_t>(match.range.length)},
                                           match.meant, TranscriptWordFixKind::correction, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt});
    }
    return replacements;
}

}  // namespace auren::WordFixes
