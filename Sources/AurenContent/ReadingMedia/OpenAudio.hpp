#pragma once

#include "AurenContent/ReadingPlayer/OpenedPlayback.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The standard way the reading player opens a finished file: a media player
// (ReadingMediaPlayback) loaded from the verified descriptor, so that
// playback stays on the very file that was checked. On the GUI thread;
// throws the player's error.
OpenedPlayback openAudio(UniqueFD descriptor);

}  // namespace auren
