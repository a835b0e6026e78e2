#pragma once

#include <string>

#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// Renders the saved audio of one track of a session into one continuous
// 16 kHz mono file, following the track's RenderPlan. Keeps no state.
namespace TrackRenderer {

inline constexpr double sampleRate = 16000;

// The rendered length, in seconds, that a render with these settings
// produces; reads no audio. Throws the plan's errors.
double renderedSeconds(const SessionManifest& manifest, const std::string& track, double compressGapsLongerThan,
                       double keptSilence);

}  // namespace TrackRenderer

}  // namespace auren
