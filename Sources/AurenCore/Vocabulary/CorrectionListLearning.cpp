// Learning corrections from the user's edits, and the policies by which
// learned rules enter the list.

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {

namespace {

// One unit of the comparison between the original and the corrected text. `range` counts UTF-8
// bytes in the text the token came from, so it may be used to cut that text and no other.
struct Token {
    std::string text;     // as written
    std::string compare;  // composed, for equality
    UTF8Range range;
};

std::vector<Token> tokens(std::string_view text) {
    // White space matches neither branch, so a change of spacing alone teaches nothing. "don't
    // stop, Bob" gives "don't", "stop", "," and "Bob".
    static const UnicodeRegex pattern("[\\p{L}\\p{N}'\u2019]+|[^\\s\\p{L}\\p{N}'\u2019]");
    std::vector<Token> result;
    for (const auto& match : pattern.matches(text)) {
        result.push_back(Token{match.text(), Unicode::nfc(match.text()), match.utf8Range()});
    }
    return result;
}

// A token holding a letter (Alphabetic) or a number (any numeric type).
bool isWord(const Token& token) {
    // A token made of apostrophes alone matches the run pattern but holds no letter or number, so
    // it is not a word.
    for (const auto& character : Graphemes::split(token.text)) {
        const auto scalar = Unicode::firstScalar(character);
        if (scalar && (Unicode::isAlphabetic(*scalar) || Unicode::hasNumericType(*scalar))) return true;
    }
    return false;
}

// Looks at tokens `from` up to but not including `to`; an empty range holds no word.
bool anyWord(const std::vector<Token>& list, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (isWord(list[i])) return true;
    }
    return false;
}

// The text from the start of token `from` to the end of token `to - 1`.
std::string cut(std::string_view text, const std::vector<Token>& list, std::size_t from, std::size_t to) {
    // Needs `from` < `to`, since the last token is read at `to - 1`. White space and marks between
    // the tokens come along as written.
    const std::size_t start = list[from].range.location.value;
    return std::string(text.substr(start, list[to - 1].range.end().value - start));
}

// Uses the equality of rules: both texts count, and a difference in letter case makes another
// rule.
bool containsRule(const std::vector<Correction>& rules, const Correction& rule) {
    return std::find(rules.begin(), rules.end(), rule) != rules.end();
}

}  // namespace

CorrectionList::Learned CorrectionList::learnReportingDeclined(std::string_view original, std::string_view corrected,
                                                               const DictionaryWordTest& isDictionaryWord) {
    const auto U = tokens(original);
    const auto V = tokens(corrected);
    const std::size_t n = U.size();
    const std::size_t m = V.size();
    Learned result;
    // The limit bounds the table to 2001 by 2001 cells, and keeps every length at or below 2000,
    // which fits the 16-bit cells.
    if (n == 0 || m == 0 || n > maximumLearningTokens || m > maximumLearningTokens) return result;

    // Common-subsequence lengths of the suffixes, filled from the ends.
    std::vector<std::uint16_t> table((n + 1) * (m + 1), 0);
    // L(i, j) is the common length of U from `i` and V from `j`. The extra row and column stay 0,
    // so the fill can read i + 1 and j + 1 without bounds tests.
    const auto L = [&](std::size_t i, std::size_t j) -> std::uint16_t& { return table[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            L(i, j) = U[i].compare == V[j].compare ? static_cast<std::uint16_t>(L(i + 1, j + 1) + 1)
                                                   : std::max(L(i + 1, j), L(i, j + 1));
        }
    }
    const auto equalAt = [&](std::size_t i, std::size_t j) { return i < n && j < m && U[i].compare == V[j].compare; };

    std::size_t i = 0, j = 0;
    while (true) {
        while (equalAt(i, j)) ++i, ++j;
        if (i == n && j == m) break;
        // The change is [k, l) in U and [s, g) in V; `k` and `s` mark its start while `i` and `j`
        // move on to its end.
        std::size_t k = i, s = j;
        while (!equalAt(i, j) && !(i == n && j == m)) {
            // Steps to the side that keeps the longer common rest, and on a tie skips the
            // original's token first. `i == n` is tested before the table is read, because row n +
            // 1 does not exist.
            if (j < m && (i == n || L(i + 1, j) < L(i, j + 1))) {
                ++j;
            } else {
                ++i;
            }
        }
        std::size_t l = i, g = j;
        // A pure insertion or deletion has one empty side and gives no phrase to replace.
        // `continue` cannot loop forever, as `i` and `j` already stand past the change.
        if (k == l || s == g || l - k > maximumHunkTokens || g - s > maximumHunkTokens) continue;
        if (!anyWord(U, k, l) || !anyWord(V, s, g)) continue;
        // A rule for one ordinary word would alter it wherever it occurs, so a neighbour is taken
        // in to narrow it: "like their house" corrected to "like there house" teaches "their
        // house"→"there house".
        if (l - k == 1 && isDictionaryWord(U[k].text)) {
            if (l < n && isWord(U[l])) {
                // With l < n the change ended at an equal pair, so both sides grow by the same
                // word. `i` and `j` stay put, and the next round still starts from that word.
                ++l, ++g;
            } else if (k > 0 && isWord(U[k - 1])) {
                // A change that does not open the text follows directly on an equal pair, so k > 0
                // means s > 0 as well and the two tokens before are equal.
                --k, --s;
            } else {
                result.declined.push_back(Correction{U[k].text, cut(corrected, V, s, g)});
                continue;
            }
        }
        result.learned.push_back(Correction{cut(original, U, k, l), cut(corrected, V, s, g)});
    }
    return result;
}

std::vector<Correction> CorrectionList::learn(std::string_view original, std::string_view corrected,
                                              const DictionaryWordTest& isDictionaryWord) {
    return learnReportingDeclined(original, corrected, isDictionaryWord).learned;
}

// Filters out what this meeting has taught already, lets `learnReplacingTaught` change the list,
// then records the rules that took effect.
std::vector<Correction> CorrectionList::learnFromReview(const std::vector<Correction>& rules,
                                                        std::string_view meeting) {
    std::vector<Correction> earlier = taught(meeting);
    const auto isKnown = [&](const Correction& rule) {
        const std::string k = key(rule.heard);
        return std::any_of(earlier.begin(), earlier.end(), [&](const Correction& p) {
            return key(p.heard) == k && Correction::sameText(p.meant, rule.meant);
        });
    };
    std::vector<Correction> kept;
    for (const auto& rule : rules) {
        // Known rules are judged by the meeting's record and not by the list, so a rule the user
        // has since deleted does not come back when the same review is learned again.
        if (Unicode::trimmedWhitespace(rule.meant).empty() || isKnown(rule)) continue;
        kept.push_back(rule);
    }
    auto taken = learnReplacingTaught(kept, earlier);
    // When nothing took effect the record stays untouched, and an absent map stays absent.
    if (taken.empty()) return taken;

    for (const auto& rule : taken) {
        const std::string k = key(rule.heard);
        // The record keeps one rule for a newly taught key: with jon→John recorded, taking
        // Jon→Jonas leaves Jon→Jonas, at the end.
        std::erase_if(earlier, [&](const Correction& p) { return key(p.heard) == k; });
        earlier.push_back(rule);
    }
    if (!reviewTaught_) reviewTaught_.emplace();
    std::string slot(meeting);
    for (const auto& [stored, ignored] : *reviewTaught_) {
        // Reuses the identifier as already stored, so the same meeting in another Unicode
        // composition does not open a second slot.
        if (Correction::sameText(stored, meeting)) slot = stored;
    }
    (*reviewTaught_)[slot] = std::move(earlier);
    return taken;
}

std::vector<Correction> CorrectionList::learnReplacingTaught(const std::vector<Correction>& rules,
                                                             const std::vector<Correction>& taught) {
    std::vector<Correction> result;
    for (const auto& rule : rules) {
        const std::string k = key(rule.heard);
        if (k.empty()) continue;
        if (const auto existing = entry(k)) {
            // The list already gives this replacement, so the rule is not reported as one that
            // took effect.
            if (Correction::sameText(existing->meant, rule.meant)) continue;
            const bool ownTeaching = std::any_of(taught.begin(), taught.end(), [&](const Correction& p) {
                return key(p.heard) == k && Correction::sameText(p.meant, existing->meant);
            });
            // An entry is replaced while it still has the meaning in `taught`. If jon→John was
            // taught and the list now says jon→Johan, that entry stays.
            if (!ownTeaching) continue;
            set(rule, k);
        } else {
            add(rule);
        }
        // `add` may have refused the rule, so the list is asked again before the rule is reported.
        if (const auto now = entry(k); now && Correction::sameText(now->meant, rule.meant)) result.push_back(rule);
    }
    return result;
}

std::vector<Correction> CorrectionList::learnKeepingExisting(const std::vector<Correction>& rules) {
    std::vector<Correction> result;
    for (const auto& rule : rules) {
        const std::string k = key(rule.heard);
        // The lookup also sees rules added earlier in this loop, so the first of two rules with
        // the same key wins.
        if (k.empty() || entry(k)) continue;
        const std::size_t before = entries_.size();
        add(rule);
        // The key had no entry, so `add` had nothing to remove; growth by one means the rule was
        // accepted.
        if (entries_.size() == before + 1) result.push_back(rule);
    }
    return result;
}

// The order of steps matters: withdraw, restore, take a snapshot, then add. The snapshot tells
// entries that stood before the new rules from those this call puts in.
CorrectionList::LearningReconciliation CorrectionList::reconcileLearned(const std::vector<Correction>& earlier,
                                                                        const std::vector<Correction>& preserving,
                                                                        const std::vector<Correction>& learned) {
    // Brings rules to the trimmed form that `add` stores, so that the comparisons with entries
    // below can succeed; unusable rules drop out.
    const auto stored = [](const std::vector<Correction>& rules) {
        std::vector<Correction> result;
        for (const auto& rule : rules) {
            if (auto form = storedCorrection(rule)) result.push_back(std::move(*form));
        }
        return result;
    };
    const auto P = stored(earlier);
    const auto Q = stored(preserving);
    const auto N = stored(learned);

    // Compares both texts, so an entry whose meaning was changed since is not withdrawn.
    for (const auto& p : P) remove(p);

    // The last rule of each key in Q wins; restored in Q's order.
    std::set<std::string> seenKeys;
    std::vector<bool> keep(Q.size(), false);
    // Going backwards, the first insert of a key succeeds, which marks its last rule. For [a→1,
    // b→2, A→3] the flags are false, true, true.
    for (std::size_t i = Q.size(); i-- > 0;) keep[i] = seenKeys.insert(normalized(Q[i].heard)).second;
    for (std::size_t i = 0; i < Q.size(); ++i) {
        // A key that still has an entry is left alone, so restoring does not push out a rule
        // standing in the list.
        if (keep[i] && !entry(normalized(Q[i].heard))) add(Q[i]);
    }

    const std::vector<Correction> S = entries_;
    LearningReconciliation result;
    for (const auto& c : N) {
        // Skips a rule whose effect the list already has, be it through another rule or one added
        // earlier in this loop.
        if (Correction::sameText(apply(c.heard), c.meant)) continue;
        const std::string k = normalized(c.heard);
        for (const auto& e : entries_) {
            if (e == c || entryKey(e) != k) continue;
            // Counts an entry as displaced when it stood in the snapshot, is not among the
            // `preserving` rules and has not been reported yet.
            if (!containsRule(S, e) || containsRule(Q, e) || containsRule(result.displaced, e)) continue;
            result.displaced.push_back(e);
        }
        // Comes after the loop above because it rebuilds `entries_`, which that loop is walking.
        add(c);
        if (!containsRule(P, c) && !containsRule(S, c)) result.owned.push_back(c);
    }
    // A later rule of the same key may have replaced one put in earlier. For learned [a→1, A→2] on
    // an empty list, both are noted as owned, but a→1 is gone by now and A→2 alone remains.
    std::erase_if(result.owned, [&](const Correction& c) { return !containsRule(entries_, c); });
    return result;
}

}  // namespace auren
