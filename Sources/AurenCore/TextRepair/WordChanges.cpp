/*
 * Compares two texts word by word. Both are split into normalised words that keep their UTF-16
 * ranges, a shortest edit script is found over the spellings alone, and the ranges then turn that
 * script back into stretches of text. Words named in neither set of the script are matched pairs
 * in the same order on both sides, which is what lets the two lists be walked together at the end.
 */
#include "AurenCore/TextRepair/WordChanges.hpp"

#include <set>

#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Language/WordPattern.hpp"

namespace auren::WordChanges {

using nlohmann::json;

namespace {

struct Script {
    std::set<std::size_t> removals;    // positions in the old list
    std::set<std::size_t> insertions;  // positions in the new list
};

// Myers' greedy forward search with the path recovered from the saved
// frontiers.
Script shortestEditScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    const std::ptrdiff_t max = n + m;
    const std::ptrdiff_t offset = max + 1;
    // One slot for each diagonal k = x - y from -(max + 1) to max + 1. Two empty lists give max 0,
    // yet step 0 still reads diagonal 1, so the margin is needed.
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * max + 3), 0);
    const auto at = [&](std::vector<std::ptrdiff_t>& frontier, std::ptrdiff_t k) -> std::ptrdiff_t& {
        return frontier[static_cast<std::size_t>(k + offset)];
    };
    std::vector<std::vector<std::ptrdiff_t>> trace;
    std::ptrdiff_t steps = 0;
    for (std::ptrdiff_t d = 0; d <= max; ++d) {
        // Saved before step d changes it, so trace[d] is the frontier that step d - 1 left; the
        // walk back depends on that. Each copy is a whole frontier, so memory grows with the
        // number of edits times the combined length.
        trace.push_back(v);
        bool done = false;
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            // Moves down from diagonal k + 1 (a word of b is inserted, x stays) or right from k -
            // 1 (a word of a is removed, x grows by one), whichever had got further; equal
            // progress moves right.
            std::ptrdiff_t x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) ++x, ++y;
            at(v, k) = x;
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
        if (done) {
            steps = d;
            break;
        }
    }
    Script script;
    std::ptrdiff_t x = n, y = m;
    // Walks back from (n, m), repeating the forward choice and recording one edit a step. Runs of
    // equal words leave k unchanged and need no record. From "one two three" to "one too three" it
    // takes two steps: insertion 1, then removal 1.
    for (std::ptrdiff_t d = steps; d > 0; --d) {
        auto& frontier = trace[static_cast<std::size_t>(d)];
        const std::ptrdiff_t k = x - y;
        const bool down = k == -d || (k != d && at(frontier, k - 1) < at(frontier, k + 1));
        const std::ptrdiff_t previousK = down ? k + 1 : k - 1;
        const std::ptrdiff_t previousX = at(frontier, previousK);
        const std::ptrdiff_t previousY = previousX - previousK;
        if (down) {
            script.insertions.insert(static_cast<std::size_t>(previousY));
        } else {
            script.removals.insert(static_cast<std::size_t>(previousX));
        }
        x = previousX;
        y = previousY;
    }
    return script;
}

}  // namespace

void to_json(json& j, const Change& value) {
    j = json{{"location", value.location}, {"length", value.length}, {"removed", value.removed}};
}

constexpr auto wordChangesChangeReadFields = AUREN_JSON_FIELDS(Change, location, length, removed);

void fromJSON(const JSONReader& reader, Change& out) { JSONFields::decode(reader, out, wordChangesChangeReadFields); }

std::vector<Word> words(std::string_view text) {
    std::vector<Word> result;
    // The normalised spelling is for comparing only; the range still points at the word as it
    // stands in the text.
    for (const auto& match : WordPattern::matches(text)) result.push_back(Word{SpokenWords::spelling(match.text()), match.range()});
    return result;
}

namespace {

std::vector<std::string> wordStrings(const std::vector<Word>& list) {
    std::vector<std::string> result;
    result.reserve(list.size());
    for (const auto& word : list) result.push_back(word.word);
    return result;
}

}  // namespace

EditScript editScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const auto script = shortestEditScript(a, b);
    // The sets iterate in ascending order, so the lists come out sorted.
    return EditScript{{script.removals.begin(), script.removals.end()},
                      {script.insertions.begin(), script.insertions.end()}};
}

std::vector<Change> between(std::string_view old, std::string_view changed) {
    const auto a = words(old);
    const auto b = words(changed);
    const auto script = shortestEditScript(wordStrings(a), wordStrings(b));
    const TextOffsets oldOffsets(old);
    std::vector<Change> result;
    std::size_t f = 0, g = 0;
    // Each pass takes the unmatched runs at f and g as one change, then steps over the matched
    // pair that ends them. Both lists hold equally many matched words, so the runs reach their
    // ends together.
    while (f < a.size() || g < b.size()) {
        std::size_t j = f, i = g;
        while (j < a.size() && script.removals.contains(j)) ++j;
        while (i < b.size() && script.insertions.contains(i)) ++i;
        if (f < j || g < i) {
            Change change;
            if (f < j) {
                const UTF16Offset start = a[f].range.location;
                // Cut from the old text itself, so punctuation and spacing between the removed
                // words are kept.
                const auto bytes = oldOffsets.utf8(UTF16Range{start, a[j - 1].range.end().value - start.value});
                if (bytes) change.removed = std::string(old.substr(bytes->location.value, bytes->length));
            }
            if (g < i) {
                change.location = static_cast<std::int64_t>(b[g].range.location.value);
                change.length = static_cast<std::int64_t>(b[i - 1].range.end().value) - change.location;
            } else {
                // Nothing was added, so the change is an empty place right after the preceding
                // word, or at 0 when there is none: "a b c" to "a c" gives location 1.
                change.location = i == 0 ? 0 : static_cast<std::int64_t>(b[i - 1].range.end().value);
            }
            result.push_back(std::move(change));
        }
        f = j + 1;
        g = i + 1;
    }
    return result;
}

}  // namespace auren::WordChanges
