#pragma once

#include <exception>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// A replay of a saved track that stopped before the end of the track: what
// was transcribed until then (on the meeting timeline, labelled with the
// track) and a complete sentence for the user, which is also its description.
class ReplayIncomplete : public std::exception {
public:
    ReplayIncomplete(std::vector<TranscriptSegment> segments, std::string message)
        : segments_(std::move(segments)), message_(std::move(message)) {}

    const std::vector<TranscriptSegment>& segments() const noexcept { return segments_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::vector<TranscriptSegment> segments_;
    std::string message_;
};

}  // namespace auren
