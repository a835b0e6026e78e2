#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Speakers/TurnEmbedding.hpp"
#include "AurenSpeakers/Voices/TurnRef.hpp"

namespace auren {

// Computes the voice embeddings of a session's turns, for the voice sample
// sync. The sync receives an optional one from its caller: none means voice
// samples cannot be computed (for instance because the speaker models are not
// installed).
class VoiceSampleExtractor {
public:
    virtual ~VoiceSampleExtractor() = default;

    // One embedding per turn it can embed, of the given turns of one audio
    // track ("mic", "system") of the session; it may return fewer embeddings
    // than turns. Throws CancellationError once `stop` is requested.
    virtual std::vector<TurnEmbedding> turnEmbeddings(const std::filesystem::path& session, const std::string& track,
                                                      const std::vector<TurnRef>& turns, std::stop_token stop) = 0;
};

}  // namespace auren
