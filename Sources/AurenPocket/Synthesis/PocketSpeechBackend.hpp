#pragma once

#include <filesystem>
#include <memory>

#include "AurenPocket/Synthesis/NaturalSpeechBackend.hpp"
#include "AurenPocket/Synthesis/PackLoads.hpp"
#include "AurenPocket/Synthesis/PocketEngine.hpp"

namespace auren {

// The natural speech backend over our own engine: each pack's engine is
// loaded once, on the first synthesis with one of its voices, and shared by
// concurrent first callers; every synthesis runs a session of its own and
// returns the joined frames after rumble removal and de-essing.
class PocketSpeechBackend : public NaturalSpeechBackend {
public:
    static constexpr float temperature = 0.7f;

    PocketSpeechBackend(std::filesystem::path root, PocketEngine::Loader loader);

    std::vector<float> synthesize(const std::string& text, const NaturalVoice& voice, std::uint64_t seed,
                                  std::stop_token stopToken) override;

    // The engine's language for the pack ("english" or "french_24l"); our
    // engine speaks every pack, so there is no pack it refuses.
    static std::string language(NaturalVoicePack pack);

private:
    std::shared_ptr<PocketEngine> engine(NaturalVoicePack pack);

    std::filesystem::path root_;
    PocketEngine::Loader loader_;
    PackLoads<std::shared_ptr<PocketEngine>> engines_;
};

}  // namespace auren
