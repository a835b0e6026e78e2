/*
 * Hands the descriptor over to a new shared ReadingMediaPlayback, whose constructor loads the
 * audio or throws.
 */
#include "AurenContent/ReadingMedia/OpenAudio.hpp"

#include <memory>
#include <utility>

#include "AurenContent/ReadingMedia/ReadingMediaPlayback.hpp"

namespace auren {

OpenedPlayback openAudio(UniqueFD descriptor) {
    return OpenedPlayback{std::make_shared<ReadingMediaPlayback>(std::move(descriptor))};
}

}  // namespace auren
