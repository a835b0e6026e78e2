/*
 * Moves the parts, metadata and destination into a lambda that offMain runs, so the writer's
 * arguments live as long as the writing, and awaits its summary.
 */
#include "AurenContent/ReadingPipeline/AudioBookJoiner.hpp"

#include <utility>

#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenSynthesis/AudioBook/AudioBookWriter.hpp"

namespace auren {

Task<AudioBookSummary> AudioBookJoiner::join(std::vector<AudioBookPart> parts, AudioBookMetadata metadata,
                                             std::filesystem::path destination) {
    // Copied out so that the lambda holds no reference to the joiner itself.
    const SystemEnv* env = env_;
    Task<AudioBookSummary> writing =
        offMain([env, parts = std::move(parts), metadata = std::move(metadata),
                 destination = std::move(destination)](std::stop_token stop) {
            return AudioBookWriter::write(parts, metadata, destination, *env, std::move(stop));
        });
    co_return co_await std::move(writing);
}

}  // namespace auren
