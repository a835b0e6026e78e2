/*
 * Builds a turn from its values one by one, moving the strings and lists in and checking nothing,
 * such as whether `start` precedes `end`.
 */
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

#include <utility>

namespace auren {

// In each initialiser the outer name is the member and the inner one the parameter. No initialiser
// reads another member, so their order doesn't affect the values. Five bools follow one another
// from `reassigned` to `cutByEcho`, so swapped arguments would still compile.
ProjectedTurn::ProjectedTurn(std::string id, std::string track, double start, double end,
                             std::optional<std::string> speakerID, std::optional<std::string> clusterID,
                             std::vector<WordSpan> spans, bool overlap, std::vector<std::string> otherClusters,
                             double assignmentScore, WordTimingQuality timing, bool reassigned, bool modified,
                             bool excludedFromEnrollment, bool uncertain, bool cutByEcho,
                             std::optional<ShortInterjection> interjection)
    : id(std::move(id)),
      cutByEcho(cutByEcho),
      track(std::move(track)),
      start(start),
      end(end),
      speakerID(std::move(speakerID)),
      clusterID(std::move(clusterID)),
      spans(std::move(spans)),
      overlap(overlap),
      otherClusters(std::move(otherClusters)),
      assignmentScore(assignmentScore),
      timing(timing),
      reassigned(reassigned),
      modified(modified),
      excludedFromEnrollment(excludedFromEnrollment),
      uncertain(uncertain),
      interjection(std::move(interjection)) {}

}  // namespace auren
