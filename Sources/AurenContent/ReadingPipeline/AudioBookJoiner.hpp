#pragma once

#include "AurenContent/ReadingPipeline/ReadingAudioJoiner.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The joiner of the tool and the app: the audio-book writer
// (AudioBookWriter::write) run off the reading's executor, its summary and
// its failures passed on unchanged. Cancelling the awaiting task stops the
// writing at its next check.
class AudioBookJoiner final : public ReadingAudioJoiner {
public:
    // `env` outlives the joiner and every join it starts.
    explicit AudioBookJoiner(const SystemEnv& env) : env_(&env) {}

    Task<AudioBookSummary> join(std::vector<AudioBookPart> parts, AudioBookMetadata metadata,
                                std::filesystem::path destination) override;

private:
    const SystemEnv* env_;
};

}  // namespace auren
