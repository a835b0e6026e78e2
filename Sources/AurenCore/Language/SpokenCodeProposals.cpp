/*
 * Splits a model reply at its backticks into alternating literals and codes, then anchors the
 * literals in the dictated text so that each code takes the stretch between two of them. proposals
 * consumes the first literal itself and hands the rest to Search, whose place recurses from one
 * code to the next and remembers results by code and position. Positions are character indices
 * inside and become byte offsets on the way out. The step count and the give-up flag belong to the
 * whole search, so gaveUp has to be read after place returns.
 */
#include "AurenCore/Language/SpokenCodeProposals.hpp"

#include <map>

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpokenCode {

namespace {

// The character index just after `literal` matched in `text` from index `at`.
std::optional<std::size_t> consumeCharacters(const std::vector<std::string>& literal, const Characters::IndexedText& text,
                                             std::size_t at) {
    std::size_t l = 0;
    while (l < literal.size()) {
        if (at >= text.size()) return std::nullopt;
        // White space is taken as a whole run on both sides, so one space in the literal can match
        // a line break plus indentation. A literal that ends in a space fails where the text has
        // already ended.
        if (Characters::isWhitespace(literal[l])) {
            if (!Characters::isWhitespace(text.characters[at])) return std::nullopt;
            while (l < literal.size() && Characters::isWhitespace(literal[l])) ++l;
            while (at < text.size() && Characters::isWhitespace(text.characters[at])) ++at;
        } else {
            if (text.characters[at] != literal[l]) return std::nullopt;
            ++l;
            ++at;
        }
    }
    return at;
}

// The best fit for one code and the codes after it, in reply order; `score` counts the accepted
// ones.
struct Placement {
    std::vector<Proposal> proposals;
    std::size_t score = 0;
};

// The memoised search that places codes over stretches of the dictated text.
class Search {
public:
    Search(const Characters::IndexedText& dictated, std::vector<std::vector<std::string>> literals,
           std::vector<std::string> codes, const Acceptance& accepted, std::stop_token stop)
        : d_(dictated), literals_(std::move(literals)), codes_(std::move(codes)), accepted_(accepted), stop_(stop) {}

    bool gaveUp() const { return gaveUp_; }

    // Places code `s` from character `p` on, then the codes after it. For "open main dot swift
    // now" and the reply pieces "open ", "main.swift", " now", the search starts at p = 5; q grows
    // until " now" matches at 19 and ends at 23, the size of the text.
    std::optional<Placement> place(std::size_t s, std::size_t p) {
        const auto key = std::pair{s, p};
        // The result depends on `s` and `p` alone, not on how earlier codes were placed, so
        // failures are stored as well as fits.
        if (const auto found = memo_.find(key); found != memo_.end()) return found->second;
        if (p >= d_.size()) return std::nullopt;
        if (p > 0 && Characters::isLetterOrNumber(d_.characters[p - 1]) && Characters::isLetterOrNumber(d_.characters[p])) {
            return std::nullopt;  // a code never starts inside a word
        }
        const std::size_t limit = std::min(p + longestCodeStretch, d_.size());
        std::optional<Placement> best;
        bool lineBreak = false;  // in [p, q)
        for (std::size_t q = p + 1; q <= limit && !gaveUp_; ++q) {
            ++steps_;
            if (steps_ > proposalStepBudget || (steps_ % stopCheckInterval == 0 && stop_.stop_requested())) {
                gaveUp_ = true;
                break;
            }
            lineBreak = lineBreak || Characters::isLineBreak(d_.characters[q - 1]);
            if (lineBreak) continue;
            if (Characters::isWhitespace(d_.characters[p]) || Characters::isWhitespace(d_.characters[q - 1])) continue;
            if (q < d_.size() && Characters::isLetterOrNumber(d_.characters[q]) &&
                Characters::isLetterOrNumber(d_.characters[q - 1])) {
                continue;  // nor ends inside one
            }
            const auto next = consumeCharacters(literals_[s + 1], d_, q);
            if (!next) continue;
            std::optional<Placement> rest;
            // After the last code, the closing literal must reach the end of the text; leftover
            // words rule this stretch out.
            if (s + 1 == codes_.size()) {
                if (*next != d_.size()) continue;
                rest = Placement{};
            } else {
                rest = place(s + 1, *next);
                if (!rest) continue;
            }
            const UTF8Range range{UTF8Offset{d_.starts[p]}, d_.starts[q] - d_.starts[p]};
            // Asked only once the rest is known to fit, which spares the caller's test on dead
            // ends. A refusal keeps the placement and merely adds no point.
            const bool ok = accepted_(range, codes_[s]);
            const std::size_t score = rest->score + (ok ? 1 : 0);
            // Strictly greater, because q grows: on a tie the shorter stretch found earlier stays.
            if (!best || score > best->score) {
                Placement placement{{Proposal{Span{range, codes_[s]}, ok}}, score};
                placement.proposals.insert(placement.proposals.end(), rest->proposals.begin(), rest->proposals.end());
                best = std::move(placement);
            }
        }
        memo_[key] = best;
        return best;
    }

private:
    const Characters::IndexedText& d_;
    std::vector<std::vector<std::string>> literals_;
    std::vector<std::string> codes_;
    const Acceptance& accepted_;
    std::stop_token stop_;
    std::map<std::pair<std::size_t, std::size_t>, std::optional<Placement>> memo_;
    std::size_t steps_ = 0;
    bool gaveUp_ = false;
};

}  // namespace

std::optional<std::size_t> consume(std::string_view literal, std::string_view text, std::size_t from) {
    const Characters::IndexedText characters(text);
    const auto start = characters.index(from);
    if (!start) return std::nullopt;
    const auto end = consumeCharacters(Graphemes::split(literal), characters, *start);
    if (!end) return std::nullopt;
    return characters.starts[*end];
}

std::optional<std::vector<Proposal>> proposals(std::string_view original, std::string_view reply,
                                               const Acceptance& accepted, std::stop_token stop) {
    std::vector<std::string> pieces{""};
    // Going byte by byte cannot cut a character, since a backtick byte never occurs inside a
    // multi-byte UTF-8 sequence.
    for (const char c : reply) {
        if (c == '`') pieces.emplace_back();
        else pieces.back() += c;
    }
    // Paired backticks give an odd number of pieces, so there is one literal more than there are
    // codes and `literals_[s + 1]` exists for each code.
    if (pieces.size() % 2 == 0 || pieces.size() > mostReplyPieces) return std::nullopt;
    std::vector<std::vector<std::string>> literals;
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 0) literals.push_back(Graphemes::split(pieces[i]));
        else codes.push_back(pieces[i]);
    }
    const Characters::IndexedText dictated(original);
    const auto position = consumeCharacters(literals.front(), dictated, 0);
    if (!position) return std::nullopt;
    if (codes.empty()) {
        if (*position != dictated.size()) return std::nullopt;
        return std::vector<Proposal>{};
    }
    Search search(dictated, std::move(literals), std::move(codes), accepted, stop);
    auto placed = search.place(0, *position);
    // A search that gave up may still return a partial best, so the flag decides first.
    if (search.gaveUp() || !placed) return std::nullopt;
    return std::move(placed->proposals);
}

}  // namespace auren::SpokenCode
