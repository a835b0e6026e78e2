/*
 * Builds one transcript by sorting pointers to the finalized and provisional segments by start and
 * joining their texts, through the seams when given and otherwise through the text pipeline.
 */
#include "AurenDictation/Controller/DictationStatus.hpp"

#include <algorithm>

#include "AurenCore/DictationText/DictationSeams.hpp"
#include "AurenCore/DictationText/DictationTextPipeline.hpp"

namespace auren {

std::string DictationStatus::transcript(const std::vector<TranscriptSegment>& finalized,
                                        const std::vector<TranscriptSegment>& provisional,
                                        const DictationSeams* seams) {
    // The flag records which list a segment came from, which the sorted order no longer shows and
    // the seams are told.
    std::vector<std::pair<const TranscriptSegment*, bool>> pairs;
    pairs.reserve(finalized.size() + provisional.size());
    // Finalized segments go in first and the sort is stable, so with finalized starts 0.0 and 1.5
    // and a provisional start 1.5 the provisional one comes last.
    for (const auto& segment : finalized) pairs.emplace_back(&segment, true);
    for (const auto& segment : provisional) pairs.emplace_back(&segment, false);
    // Strictly smaller starts only; a NaN start never moves (the reducer
    // refuses them, so none arrive here).
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first->start < b.first->start; });
    if (seams) {
        std::vector<DictationSeams::Piece> pieces;
        pieces.reserve(pairs.size());
        for (const auto& [segment, isFinal] : pairs) pieces.push_back({segment->text, isFinal});
        return seams->join(pieces);
    }
    std::vector<std::string> texts;
    texts.reserve(pairs.size());
    for (const auto& pair : pairs) texts.push_back(pair.first->text);
    return DictationTextPipeline::transcript(texts, nullptr);
}

}  // namespace auren
