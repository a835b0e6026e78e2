/*
 * Lines up the dictated words with the reply's and builds the alternative originals that taught
 * corrections allow. editTable holds the distances, hunks walks them backwards to find where the
 * lists differ, and baselines keeps only the corrections that touch such a difference. A
 * depth-first search then combines the places left, and applying edits a copy of the tokens for
 * each combination. Throughout, n words have n + 1 gaps, gap i standing before word i; an edit
 * that broke this would shift later gaps onto the wrong words.
 */
#include "AurenCore/TextRepair/AIFixGuardAlignment.hpp"

#include <algorithm>
#include <cassert>
#include <functional>
#include <span>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::AIFixGuard {

namespace {

using Table = std::vector<std::vector<std::size_t>>;
using Words = std::vector<std::string>;
using AIFixReference::WordSpan;

}  // namespace

Table editTable(const Words& old, const Words& changed) {
    const std::size_t n = old.size(), m = changed.size();
    Table table(n + 1, std::vector<std::size_t>(m + 1, 0));
    // Against an empty list, each word costs one removal or one insertion.
    for (std::size_t i = 0; i <= n; ++i) table[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) table[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            std::size_t best = std::min(table[i - 1][j] + 1, table[i][j - 1] + 1);
            best = std::min(best, table[i - 1][j - 1] + (old[i - 1] == changed[j - 1] ? 0 : 1));
            // Merging looks two rows back and joins the words without a space: "some", "thing"
            // against "something" costs 1 from the empty corner, where a substitution and a
            // removal would cost 2. The next line is its mirror for splitting.
            if (i > 1 && old[i - 2] + old[i - 1] == changed[j - 1]) best = std::min(best, table[i - 2][j - 1] + 1);
            if (j > 1 && changed[j - 2] + changed[j - 1] == old[i - 1]) best = std::min(best, table[i - 1][j - 2] + 1);
            table[i][j] = best;
        }
    }
    return table;
}

namespace {

// One spot where a correction can be applied: span counts the original's words, meant is the
// replacement already cut into tokens, and heard supplies the break marks that applying takes out
// of the gaps around the span.
struct Place {
    WordSpan span;
    Tokens meant;
    AIFixReference::Spoken heard;
};

// Spans are half-open, so 2 to 4 and 4 to 5 only touch, and an empty span overlaps nothing.
bool overlaps(const WordSpan& a, const WordSpan& b) {
    return a.lower < a.upper && b.lower < b.upper && a.lower < b.upper && b.lower < a.upper;
}

bool isSubsequence(const Words& a, const Words& b) {
    // Taking the earliest occurrence of each word is enough, since it leaves the most of b for the
    // rest.
    std::size_t k = 0;
    for (const auto& word : b) {
        if (k < a.size() && word == a[k]) ++k;
    }
    return k == a.size();
}

bool contains(const Words& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A correction may be applied over protected words only when it keeps them,
// in their order, at the same place or further left.
bool keepsProtected(const Tokens& tokens, const WordSpan& span, const Tokens& meant) {
    // An empty span replaces no word, so no protected word can be lost.
    if (span.lower == span.upper) return true;
    const Words spanWords(tokens.words.begin() + static_cast<std::ptrdiff_t>(span.lower),
                          tokens.words.begin() + static_cast<std::ptrdiff_t>(span.upper));
    std::vector<std::size_t> guarded;
    for (std::size_t l = 0; l < spanWords.size(); ++l) {
        if (tokens.frozen[span.lower + l] == Tokens::Frozen::protectedPhrase) {
            if (!contains(meant.words, spanWords[l])) return false;
            guarded.push_back(l);
        }
    }
    if (guarded.empty()) return true;
    // The words both sides share must form the same sequence, repeats included: the span "a b a"
    // against "a b" is refused.
    Words commonInSpan, commonInMeant;
    for (const auto& w : spanWords) {
        if (contains(meant.words, w)) commonInSpan.push_back(w);
    }
    for (const auto& w : meant.words) {
        if (contains(spanWords, w)) commonInMeant.push_back(w);
    }
    if (commonInSpan != commonInMeant) return false;
    std::size_t k = 0;
    // k moves past each word found, so two guarded words cannot rest on the same meant word. A
    // position greater than l would be a move to the right and is refused.
    for (const std::size_t l : guarded) {
        std::size_t found = k;
        while (found < meant.words.size() && meant.words[found] != spanWords[l]) ++found;
        if (found == meant.words.size() || found > l) return false;
        // After a move to the left, the words before the guarded one must be span words with some
        // dropped. With "york" guarded in "new big york", "big york" passes and "old york" fails.
        // At an unchanged position the words before it may differ.
        if (found < l) {
            const Words before(meant.words.begin(), meant.words.begin() + static_cast<std::ptrdiff_t>(found));
            const Words spanBefore(spanWords.begin(), spanWords.begin() + static_cast<std::ptrdiff_t>(l));
            if (!isSubsequence(before, spanBefore)) return false;
        }
        k = found + 1;
    }
    return true;
}

// Replaces the items from lo up to hi. The lengths may differ, so positions from hi onwards shift.
template <class T>
void splice(std::vector<T>& target, std::size_t lo, std::size_t hi, const std::vector<T>& with) {
    target.erase(target.begin() + static_cast<std::ptrdiff_t>(lo), target.begin() + static_cast<std::ptrdiff_t>(hi));
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(lo), with.begin(), with.end());
}

Tokens applying(const Place& place, Tokens tokens) {
    const std::size_t lo = place.span.lower, hi = place.span.upper;
    // Read before the splices change the word count; hi < n below tells whether a word follows the
    // trailing gap.
    const std::size_t n = tokens.words.size();
    const std::size_t k = place.meant.words.size();
    // Break marks belonging to the heard phrase leave the surrounding gaps together with its
    // words, and the meant text's own edge gaps join what remains.
    const std::string leading = droppingSuffix(place.heard.breaks.front(), tokens.gaps[lo]) + place.meant.gaps.front();
    const std::string trailing =
        place.meant.gaps[k] + droppingPrefix(place.heard.trailing, tokens.gaps[hi], hi < n);
    splice(tokens.raw, lo, hi, place.meant.raw);
    splice(tokens.words, lo, hi, place.meant.words);
    splice(tokens.structured, lo, hi, place.meant.structured);
    splice(tokens.names, lo, hi, place.meant.names);
    splice(tokens.frozen, lo, hi, place.meant.frozen);
    std::vector<std::string> gaps{leading};
    for (std::size_t i = 1; i < k; ++i) gaps.push_back(place.meant.gaps[i]);
    gaps.push_back(trailing);
    // The span's words touch one gap more than their number, hence hi + 1: with lo 2, hi 4 and one
    // meant word, gaps 2 to 4 give way to leading and trailing. This needs at least one meant
    // word, which baselines ensures.
    splice(tokens.gaps, lo, hi + 1, gaps);
    return tokens;
}


}  // namespace

std::vector<Hunk> hunks(const Words& old, const Words& changed) {
    const Table table = editTable(old, changed);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::size_t i = old.size(), j = changed.size();
    // Walks one cheapest path back from the far corner. Each branch checks that its step accounts
    // for the cost here, and the last needs no check because insertion is all that is left. Only
    // equal words are recorded, so substitutions, merges and splits fall inside hunks.
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0) {
            const std::size_t here = table[i][j];
            if (old[i - 1] == changed[j - 1] && here == table[i - 1][j - 1]) {
                pairs.emplace_back(i - 1, j - 1);
                --i, --j;
            } else if (here == table[i - 1][j - 1] + 1) {
                --i, --j;
            } else if (i > 1 && old[i - 2] + old[i - 1] == changed[j - 1] && here == table[i - 2][j - 1] + 1) {
                i -= 2, --j;
            } else if (j > 1 && changed[j - 2] + changed[j - 1] == old[i - 1] && here == table[i - 1][j - 2] + 1) {
                --i, j -= 2;
            } else if (here == table[i - 1][j] + 1) {
                --i;
            } else {
                --j;
            }
        } else if (i > 0) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(pairs.begin(), pairs.end());
    // A pair just past both ends makes the loop below close a hunk that reaches the end of the
    // lists.
    pairs.emplace_back(old.size(), changed.size());
    std::vector<Hunk> result;
    std::size_t f = 0, g = 0;
    for (const auto& [h, l] : pairs) {
        // The matched pairs ascend in both lists, so the hunks do.
        assert(h >= f && l >= g && "the matched words ascend in both lists");
        // f and g stand just after the last matched pair. For "a b c" against "a x c" the pairs
        // are (0,0), (2,2) and (3,3), and only the second leaves something between: word 1 on each
        // side.
        if (f < h || g < l) result.push_back(Hunk{WordSpan{f, h}, WordSpan{g, l}});
        f = h + 1;
        g = l + 1;
    }
    return result;
}

std::string droppingSuffix(std::string_view suffix, std::string_view gap) {
    if (suffix.empty()) return std::string(gap);
    const auto characters = Graphemes::split(gap);
    std::string collected;
    // The test comes before the decrement, so the body sees the last index down to 0 without the
    // unsigned value wrapping.
    for (std::size_t position = characters.size(); position-- > 0;) {
        if (auto mark = AIFixReference::Spoken::breakMark(characters, position, true)) {
            collected = *mark + collected;
            // Characters without a mark that lie behind or between the matched ones go too; what
            // stands before them is kept.
            if (collected == suffix) return joined(std::span(characters).first(position));
        }
    }
    return std::string(gap);
}

std::string droppingPrefix(std::string_view prefix, std::string_view gap, bool beforeWord) {
    if (prefix.empty()) return std::string(gap);
    const auto characters = Graphemes::split(gap);
    std::string collected;
    // The mirror of droppingSuffix: marks are collected forwards and the rest after the last one
    // is kept.
    for (std::size_t position = 0; position < characters.size(); ++position) {
        if (auto mark = AIFixReference::Spoken::breakMark(characters, position, beforeWord)) {
            collected += *mark;
            if (collected == prefix) return joined(std::span(characters).subspan(position + 1));
        }
    }
    return std::string(gap);
}

std::vector<Tokens> baselines(const Tokens& tokens, std::string_view text, const Tokens& reply,
                              const std::vector<Correction>& taught, const std::optional<std::string>& language,
                              const Lexicon& lexicon, std::stop_token token) {
    if (taught.empty()) return {tokens};
    const auto differences = hunks(tokens.words, reply.words);

    std::vector<WordSpan> changedPlaces;
    for (const auto& hunk : differences) changedPlaces.push_back(hunk.old);
    // e and eReply advance together over matched words, which are equally many on both sides
    // between two hunks. A differing gap before a matched word is noted as an empty place there.
    std::size_t e = 0, eReply = 0;
    const auto walkMatched = [&](std::size_t oldEnd) {
        for (; e < oldEnd; ++e, ++eReply) {
            if (tokens.gaps[e] != reply.gaps[eReply]) changedPlaces.push_back(WordSpan{e, e});
        }
    };
    for (const auto& hunk : differences) {
        walkMatched(hunk.old.lower);
        e = hunk.old.upper;
        eReply = hunk.changed.upper;
    }
    walkMatched(tokens.words.size());
    // The gap after the last word stands before none, so the walk does not reach it.
    if (tokens.gaps.back() != reply.gaps.back()) changedPlaces.push_back(WordSpan{tokens.words.size(), tokens.words.size()});

    const auto touchesChange = [&](const WordSpan& span) {
        return std::any_of(changedPlaces.begin(), changedPlaces.end(), [&](const WordSpan& place) {
            // An empty place is a boundary and touches a span at either end too: 2 to 4 is touched
            // by the empty places 2, 3 and 4, but not by a changed word 4.
            if (place.lower == place.upper) return span.lower <= place.lower && place.lower <= span.upper;
            return place.lower < span.upper && span.lower < place.upper;
        });
    };

    AIFixReference::Finder finder(text, language, lexicon);
    const std::optional<std::string_view> tag = language;
    std::vector<Place> places;
    for (const auto& correction : taught) {
        // Read as mid-sentence, so the capital of a first word is not put down to a sentence
        // start.
        Tokens meant(Unicode::trimmedWhitespace(correction.meant), tag, true);
        if (meant.words.empty()) continue;
        meant.frozen.assign(meant.words.size(), Tokens::Frozen::taught);
        for (const auto& span : finder.matches(correction.heard)) {
            if (!touchesChange(span) || !keepsProtected(tokens, span, meant)) continue;
            // Two corrections may give the same replacement at the same span; listing it twice
            // would repeat baselines and use up the limit.
            const bool listed = std::any_of(places.begin(), places.end(), [&](const Place& place) {
                return place.span == span && place.meant.raw == meant.raw && place.meant.gaps == meant.gaps;
            });
            if (!listed) places.push_back(Place{span, meant, AIFixReference::Spoken(correction.heard)});
        }
    }
    // Beyond the limit no place is applied at all, rather than the first few.
    if (places.empty() || places.size() > maximumTaughtPlaces) return {tokens};
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.span.lower < b.span.lower; });

    std::vector<Tokens> result{tokens};
    std::function<void(std::size_t, std::vector<std::size_t>&)> search = [&](std::size_t depth,
                                                                            std::vector<std::size_t>& chosen) {
        // Baselines collected before the stop are still returned, the original among them.
        if (token.stop_requested()) return;
        if (depth < places.size()) {
            // Leaves the place out first and then takes it: for separate places A and B the result
            // is the original, B, A, then A with B.
            search(depth + 1, chosen);
            for (const std::size_t c : chosen) {
                // Ends only the branch that takes this place; the one without it has already run.
                if (overlaps(places[c].span, places[depth].span)) return;
            }
            chosen.push_back(depth);
            search(depth + 1, chosen);
            chosen.pop_back();
            return;
        }
        // Taking no place is the original, which is already in the result.
        if (chosen.empty()) return;
        Tokens applied = tokens;
        // Applied from right to left, so a change in word count shifts only positions already
        // dealt with. This relies on the sort above.
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) applied = applying(places[*it], std::move(applied));
        result.push_back(std::move(applied));
    };
    std::vector<std::size_t> chosen;
    search(0, chosen);
    return result;
}

}  // namespace auren::AIFixGuard
