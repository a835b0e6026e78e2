/*
 * Supplies the pieces of a word edit: a restore request, whitespace cleanup, a new revision copied
 * from a transcript, and the test whether words belong to the same turns. Both `sameOwners`
 * overloads feed their words one at a time into a shared comparison, so a list and a range are
 * judged by one rule.
 */
#include "AurenMeeting/PostProcessing/TranscriptWordEdit.hpp"

#include <functional>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"

namespace auren::TranscriptWordEdit {

namespace {

// The indexes of the turns with a span of the segment that holds the word.
std::vector<std::size_t> wordEditOwners(std::int64_t word, std::string_view segmentID,
                                        const std::vector<std::vector<WordSpan>>& turns) {
    // Turns are added in ascending order and, through the `break`, once each even if several spans
    // hold the word, so two owner lists can be compared directly.
    std::vector<std::size_t> owners;
    for (std::size_t turn = 0; turn < turns.size(); ++turn) {
        for (const auto& span : turns[turn]) {
            if (span.segmentID == segmentID && span.contains(word)) {
                owners.push_back(turn);
                break;
            }
        }
    }
    return owners;
}

// True when `next` gives, until it gives nothing, words with the owners of the first.
bool wordEditSameOwners(const std::function<std::optional<std::int64_t>()>& next, std::string_view segmentID,
                        const std::vector<std::vector<WordSpan>>& turns) {
    const auto first = next();
    if (!first) return true;
    // The first word sets the owners the others must match exactly. If turns 0 and 1 hold it and
    // only turn 1 holds the next, {0, 1} differs from {1} and the answer is false. Words that no
    // turn holds have empty lists and match one another.
    const std::vector<std::size_t> owners = wordEditOwners(*first, segmentID, turns);
    while (const auto word = next()) {
        if (wordEditOwners(*word, segmentID, turns) != owners) return false;
    }
    return true;
}

}  // namespace

Request Request::restoring(std::string segmentID) { return Request{std::move(segmentID), 0, 0, "", false, true}; }

std::string cleaned(std::string_view text) { return joined(Graphemes::splitAtWhitespace(text), " "); }

Transcript restoring(const Transcript& transcript, Date now) {
    Transcript copy = transcript;
    copy.id = newUUIDString();
    copy.createdAt = now;
    // An origin already recorded is kept, so a copy of a copy still names the earlier one. The id
    // comes from `transcript` because the copy's own has just been replaced.
    if (!copy.fixedFrom && !copy.liveCorrectedFrom) copy.liveCorrectedFrom = transcript.id;
    return copy;
}

bool sameOwners(const std::vector<std::int64_t>& words, std::string_view segmentID,
                const std::vector<std::vector<WordSpan>>& turns) {
    // Lives outside the lambda, which captures it by reference, so that each call moves on to the
    // next word.
    std::size_t index = 0;
    return wordEditSameOwners(
        [&]() -> std::optional<std::int64_t> {
            if (index == words.size()) return std::nullopt;
            return words[index++];
        },
        segmentID, turns);
}

bool sameOwners(HalfOpenRange words, std::string_view segmentID, const std::vector<std::vector<WordSpan>>& turns) {
    std::int64_t word = words.lowerBound;
    return wordEditSameOwners(
        [&]() -> std::optional<std::int64_t> {
            // An empty range ends before its first word, which makes the answer true.
            if (word >= words.upperBound) return std::nullopt;
            return word++;
        },
        segmentID, turns);
}

}  // namespace auren::TranscriptWordEdit
