/*
 * Computes the values of all the People controls in one pass. decide turns the selected row into a
 * pointer, and most enabled flags then combine that pointer with `busy`. selectionAfterRead finds
 * a row that is valid in a newly read list and can serve as decide's `selected`.
 */
#include "AurenAppModel/MainWindow/People/PeopleControls.hpp"

#include "AurenAppModel/MainWindow/People/PeopleTexts.hpp"

namespace auren {

PeopleControls PeopleControls::decide(const SpeakerProfileDatabase& database,
                                      const std::vector<SpeakerProfile>& people, std::optional<std::size_t> selected,
                                      bool busy) {
    // An index past the end counts as no selection: with three people, row 3 gives null. The
    // pointer refers into `people` and is not kept after the call.
    const SpeakerProfile* person = selected && *selected < people.size() ? &people[*selected] : nullptr;
    PeopleControls controls;
    controls.rememberTicked = database.rememberVoices;
    controls.rememberEnabled = !busy;
    controls.forgetAllEnabled = !busy;
    controls.name = person ? PeopleTexts::listedName(*person) : std::string(PeopleTexts::noPerson);
    if (person) controls.nameToolTip = controls.name;
    controls.renameEnabled = !busy && person != nullptr;
    // The titles use displayName, not listedName, so " (you)" stays out of them.
    controls.suggestTitle =
        person ? "Suggest " + person->displayName + " in new meetings" : std::string("Suggest in new meetings");
    // Without a person the box is ticked but disabled.
    controls.suggestTicked = person == nullptr || person->recognitionEnabled;
    controls.suggestEnabled = !busy && person != nullptr;
    controls.forgetTitle = person ? "Forget " + person->displayName + "\u2026" : std::string("Forget\u2026");
    controls.forgetEnabled = !busy && person != nullptr;
    for (const SpeakerProfile& other : people) {
        // Compares addresses, which works because both refer to elements of the same vector; two
        // people with equal names stay apart. With no selection nobody is skipped, and the list is
        // complete but disabled.
        if (&other == person) continue;
        controls.mergeItems.push_back(MergeItem{PeopleTexts::listedName(other), other.id});
    }
    controls.mergeEnabled = !busy && person != nullptr && people.size() > 1;
    return controls;
}

std::optional<std::size_t> PeopleControls::selectionAfterRead(const std::optional<std::string>& noted,
                                                              const std::vector<SpeakerProfile>& people,
                                                              std::optional<std::size_t> current) {
    if (people.empty()) return std::nullopt;
    if (noted) {
        // Searches by id, since a person's row can differ from one read to the next.
        for (std::size_t index = 0; index < people.size(); ++index) {
            if (people[index].id == *noted) return index;
        }
    }
    // If the person in row 2 of four is gone, row 2 still exists among the remaining three and
    // stays selected. If row 3 was the one removed, 3 < 3 fails and the first row is taken.
    if (current && *current < people.size()) return current;
    return 0;
}

}  // namespace auren
