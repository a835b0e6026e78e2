/*
 * Builds the texts of speaker rows and merge menus; one numbering test serves them all, so number,
 * tool tip and menu title agree on which speakers have a number.
 */
#include "AurenAppModel/Review/Speakers/SpeakerCellTexts.hpp"

#include "AurenCore/Text/Graphemes.hpp"

namespace auren::SpeakerCellTexts {

bool isNumbered(std::int64_t ordinal) { return ordinal >= 1 && ordinal <= 9; }

std::string ordinalText(std::int64_t ordinal) { return isNumbered(ordinal) ? std::to_string(ordinal) : std::string(); }

std::optional<std::string> ordinalToolTip(std::int64_t ordinal) {
    if (!isNumbered(ordinal)) return std::nullopt;
    return "Press " + std::to_string(ordinal) + " in the turn list to give the selected turns to this speaker.";
}

std::string quotedPreview(std::string_view preview) {
    // A preview of 60 characters shows its first 59 and the ellipsis; one of 59 is shown whole.
    const std::string shown = Graphemes::count(preview) >= cutPreviewLength
                                  ? Graphemes::prefix(preview, cutPreviewLength - 1) + "\u2026"
                                  : std::string(preview);
    return "\u201C" + shown + "\u201D";
}

std::string mergeTitle(const ProjectedSpeaker& speaker) {
    if (!isNumbered(speaker.ordinal)) return speaker.label;
    return std::to_string(speaker.ordinal) + " \u00B7 " + speaker.label;
}

std::vector<std::string> mergeSignature(const std::vector<ProjectedSpeaker>& others) {
    std::vector<std::string> signature;
    signature.reserve(others.size());
    // Without the separator, ID "a" with title "bc" and ID "ab" with title "c" would give the same
    // text.
    for (const ProjectedSpeaker& other : others) signature.push_back(other.id + '\x1F' + mergeTitle(other));
    return signature;
}

}  // namespace auren::SpeakerCellTexts
