#pragma once

#include "AurenAppModel/MeetingStart/MeetingStartRows.hpp"

class QLabel;

namespace auren {

// How the start panel draws its value labels: the fonts, the wrapping and
// the colour of each tone. The tone shown is also kept as the label's
// "tone" property ("normal", "secondary", "orange", "red").
namespace MeetingStartLook {

// The warning colours as 0xRRGGBB: readable on light and dark windows.
inline constexpr unsigned orangeRGB = 0xd97a0b;
inline constexpr unsigned redRGB = 0xd70015;

const char* toneName(MeetingStartTone tone);

// A word-wrapping label in the system font `pixelSize` pixels high, `width`
// pixels wide.
void wrapping(QLabel* label, int pixelSize, int width);

// Shows `line` on `label`: the text only when it differs, the colour of its
// tone; whether the text changed.
bool show(QLabel* label, const MeetingStartLine& line);

}  // namespace MeetingStartLook

}  // namespace auren
