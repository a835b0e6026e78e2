#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenDictation/Controller/DictationPhase.hpp"

namespace auren {

class DictationSeams;

// What the controller publishes after every change of one dictation.
struct DictationStatus {
    DictationPhase phase = DictationPhase::idle;
    std::optional<UUID> utteranceID{};  // absent only in the idle status
    // Everything recognized so far while listening or finalizing; the final
    // transcript in the result phase; empty otherwise.
    std::string text{};
    // The finalized segments' text alone while listening or finalizing;
    // empty in every other phase.
    std::string committedText{};
    // A sentence for the failed phase, or the start-up note while finishing
    // after an early release.
    std::optional<std::string> message{};

    bool operator==(const DictationStatus&) const = default;

    // The segments in order of start (finalized before provisional at equal
    // starts, each list keeping its order) joined at their seams, or with
    // plain spaces without a joiner.
    static std::string transcript(const std::vector<TranscriptSegment>& finalized,
                                  const std::vector<TranscriptSegment>& provisional, const DictationSeams* seams);
};

}  // namespace auren
