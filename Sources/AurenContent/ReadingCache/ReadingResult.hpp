#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

namespace auren {

// What making a reading gives back.
struct ReadingResult {
    // The published audio book's path.
    std::string output;
    // The final manifest.
    ReadingManifest manifest;
    // Sentences about problems that did not stop the reading.
    std::vector<std::string> warnings;
    // The published file's identity.
    std::optional<ExclusivePublisher::FileIdentity> outputIdentity;

    friend bool operator==(const ReadingResult& a, const ReadingResult& b);
};

}  // namespace auren
