#include "AurenCLI/Commands/VoiceSupport.hpp"

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

VoiceSupport VoiceSupport::none() {
    return {
        .systemVoiceCount = [] { return std::int64_t{0}; },
        .naturalVoices =
            [] {
                std::map<std::string, DeepModelStatus> statuses;
                for (const NaturalVoicePack pack : naturalVoicePacks) {
                    statuses.emplace(std::string(naturalVoicePackRawValue(pack)), DeepModelStatus::notInstalled);
                }
                return statuses;
            },
        .setUpNaturalVoices =
            [](NaturalVoicePack, bool, const Notice&) {
                throw AurenError::unavailable("This build of Murmel cannot install the natural Reading voices.");
            },
    };
}

}  // namespace auren
