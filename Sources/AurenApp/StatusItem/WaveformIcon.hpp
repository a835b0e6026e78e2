#pragma once

class QIcon;

namespace auren::WaveformIcon {

// The "waveform" symbol of the status item, drawn from the app's own SVG
// (seven rounded bars), at the tray's sizes; with `recording`, a red dot in
// its lower right corner.
QIcon make(bool recording = false);

}  // namespace auren::WaveformIcon
