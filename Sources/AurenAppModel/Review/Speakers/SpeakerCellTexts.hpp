#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"

namespace auren::SpeakerCellTexts {

// Previews this long (in user-perceived characters) were cut from a longer
// text: they show one character less and an ellipsis.
inline constexpr std::size_t cutPreviewLength = 60;

// Whether a speaker's number is shown and typed: 1 to 9.
bool isNumbered(std::int64_t ordinal);
// The number shown in front of a row; empty past 9.
std::string ordinalText(std::int64_t ordinal);
// The number's tool tip; none past 9.
std::optional<std::string> ordinalToolTip(std::int64_t ordinal);
// A preview between curly quotation marks, a cut one ending in "…".
std::string quotedPreview(std::string_view preview);
// A speaker's item in another row's merge menu: "<n> · <label>" for 1 to 9,
// the label alone past that.
std::string mergeTitle(const ProjectedSpeaker& speaker);
// One text per other speaker: its ID, the unit separator, its title.
std::vector<std::string> mergeSignature(const std::vector<ProjectedSpeaker>& others);

}  // namespace auren::SpeakerCellTexts
