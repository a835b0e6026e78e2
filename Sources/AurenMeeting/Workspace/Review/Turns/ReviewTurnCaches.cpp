/*
 * Keeps texts and word lists in maps by turn id and hands out an entry only while its stored spans
 * equal the turn's. Storing replaces the whole entry and returns a reference into the map. Segment
 * owners are built once, for all segments together.
 */
#include "AurenMeeting/Workspace/Review/Turns/ReviewTurnCaches.hpp"

#include <utility>

namespace auren {

ReviewTurnCaches::Text* ReviewTurnCaches::text(const ProjectedTurn& turn) {
    const auto cached = texts_.find(turn.id);
    if (cached == texts_.end() || cached->second.spans != turn.spans) return nullptr;
    return &cached->second;
}

ReviewTurnCaches::Text& ReviewTurnCaches::keepText(const ProjectedTurn& turn, std::string text) {
    // The new entry starts without a search form, so a form made from the old text cannot answer
    // for the new one.
    return texts_.insert_or_assign(turn.id, Text{turn.spans, std::move(text), std::nullopt}).first->second;
}

const std::vector<ReviewWord>* ReviewTurnCaches::words(const ProjectedTurn& turn) const {
    const auto cached = words_.find(turn.id);
    if (cached == words_.end() || cached->second.spans != turn.spans) return nullptr;
    return &cached->second.words;
}

const std::vector<ReviewWord>& ReviewTurnCaches::keepWords(const ProjectedTurn& turn, std::vector<ReviewWord> words) {
    return words_.insert_or_assign(turn.id, Words{turn.spans, std::move(words)}).first->second.words;
}

const ReviewTurnCaches::SegmentSpans& ReviewTurnCaches::segmentOwners(
    const std::optional<SpeakerProjection>& projection, const std::string& segmentID) const {
    // Only the call that finds no owners reads `projection`; later calls ignore the argument until
    // forgetOwners.
    if (!owners_) {
        owners_.emplace();
        if (projection) {
            for (const ProjectedTurn& turn : projection->turns) {
                // Grouping by segment first gives a turn one entry per segment, even when several
                // of its spans lie there.
                std::map<std::string, std::vector<WordSpan>> own;
                for (const WordSpan& span : turn.spans) own[span.segmentID].push_back(span);
                for (auto& [segment, spans] : own) (*owners_)[segment].push_back(std::move(spans));
            }
        }
    }
    static const SegmentSpans none;
    const auto found = owners_->find(segmentID);
    return found == owners_->end() ? none : found->second;
}

}  // namespace auren
