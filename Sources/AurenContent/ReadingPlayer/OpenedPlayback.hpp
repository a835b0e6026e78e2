#pragma once

#include <memory>

#include "AurenContent/ReadingPlayback/ReadingPlayback.hpp"

namespace auren {

// A playback opened away from the player's own steps, carried back to them.
struct OpenedPlayback {
    std::shared_ptr<ReadingPlayback> playback;
};

}  // namespace auren
