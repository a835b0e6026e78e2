#pragma once

#include <string>

#include "AurenCore/People/SpeakerProfile.hpp"

namespace auren {

// What each cell of the People section's two lists shows: its text, its
// tool tip, the text read out for it and whether it can be used. A text
// cell's tool tip is its text, for the names and meetings the column cuts
// off. The samples list's last cell is the sample's Forget button, usable
// while no change runs.
struct PeopleCells {
    struct Cell {
        std::string text;
        std::string toolTip;
        std::string accessibleText;
        bool enabled = true;
        bool operator==(const Cell&) const = default;
    };

    enum class PersonColumn { person, summary };
    enum class SampleColumn { meeting, date, condition, speech, forget };
    static constexpr int sampleForgetColumn = static_cast<int>(SampleColumn::forget);

    static Cell person(const SpeakerProfile& person, PersonColumn column);
    static Cell sample(const VoiceprintSample& sample, SampleColumn column, bool busy);
};

}  // namespace auren
