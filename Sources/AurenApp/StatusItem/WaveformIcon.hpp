#pragma once

class QIcon;

namespace auren::WaveformIcon {

// The "waveform" symbol of the status item, drawn from the app's own SVG
// (seven rounded bars), at the tray's sizes.
QIcon make();

}  // namespace auren::WaveformIcon
