#pragma once

namespace auren {

// Whether the computer's own sound can be recorded: the sound server's
// default output has a monitor source. Asks nobody; false when no sound
// server answers.
namespace SystemAudioMonitor {

bool available();

}  // namespace SystemAudioMonitor

}  // namespace auren
