#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"

namespace auren {

// What the People section's controls show for the store last read, the
// people in display order, the selected person and whether a change runs.
struct PeopleControls {
    // One entry of "Merge Into…": its title and the person's id.
    struct MergeItem {
        std::string title;
        std::string id;

        bool operator==(const MergeItem&) const = default;
    };

    bool rememberTicked = true;
    bool rememberEnabled = true;
    bool forgetAllEnabled = true;
    std::string name;
    std::optional<std::string> nameToolTip;
    bool renameEnabled = false;
    std::string suggestTitle;
    bool suggestTicked = true;
    bool suggestEnabled = false;
    std::string forgetTitle;
    bool forgetEnabled = false;
    // After the title item "Merge Into…".
    std::vector<MergeItem> mergeItems;
    bool mergeEnabled = false;

    bool operator==(const PeopleControls&) const = default;

    // The rules, with `selected` an index of `people` or none.
    static PeopleControls decide(const SpeakerProfileDatabase& database, const std::vector<SpeakerProfile>& people,
                                 std::optional<std::size_t> selected, bool busy);

    // The row to select after a read gave `people`: the row of `noted` (the
    // person selected before) when it is still listed; else `current` (the
    // row the list still has selected) when it is a row of `people`; else
    // the first row; none for an empty list.
    static std::optional<std::size_t> selectionAfterRead(const std::optional<std::string>& noted,
                                                         const std::vector<SpeakerProfile>& people,
                                                         std::optional<std::size_t> current);
};

}  // namespace auren
