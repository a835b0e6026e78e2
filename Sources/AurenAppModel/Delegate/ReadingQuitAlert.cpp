/*
 * Words the alerts for a quit that meets a reading being made or a list that could not be saved.
 * Each function returns a finished alert built from its arguments alone. The default and escape
 * values are positions in the button list, so reordering the buttons means changing them too.
 */
#include "AurenAppModel/Delegate/ReadingQuitAlert.hpp"

namespace auren {

namespace {

// The blank line at the end sets off the notice, which both users of this hint append directly
// after it.
constexpr const char* readingQuitFixHint = "Free some space or fix the folder's permissions, then quit again.\n\n";

}  // namespace

ReadingQuitAlert ReadingQuitAlert::unsaved(const std::string& notice) {
    return ReadingQuitAlert{
        .message = "The Reading list could not be saved.",
        .informative = std::string("The next launch may continue a reading you stopped or show one you deleted. ") +
                       readingQuitFixHint + notice,
        .buttons = {cancelButton, quitAnywayButton},
        .defaultButton = 0,
        .escapeButton = 0,
    };
}

ReadingQuitAlert ReadingQuitAlert::busy(const std::string* title, std::size_t waiting, bool canKeep) {
    ReadingQuitAlert alert;
    // A null title gives "A reading is being made."; otherwise the title stands in curly quotes.
    alert.message = (title ? "\u201C" + *title + "\u201D" : std::string("A reading")) + " is being made.";
    if (!canKeep) {
        alert.informative =
            "The Reading list cannot be saved now, so it cannot continue after Murmel quits. Stop ends it and quits.";
        alert.buttons = {stopButton, cancelButton};
        alert.defaultButton = 0;
        alert.escapeButton = 1;
        return alert;
    }
    alert.informative = "Keep Rendering quits now and continues it the next time you open Murmel";
    // The sentence before is left without its full stop so that this clause can join it. With 0
    // waiting nothing is added, with 1 it reads ", with the reading waiting after it", and with 3
    // ", with the 3 readings waiting after it".
    if (waiting >= 1) {
        alert.informative += ", with the ";
        alert.informative += waiting == 1 ? std::string("reading") : std::to_string(waiting) + " readings";
        alert.informative += " waiting after it";
    }
    alert.informative += ". Stop ends it; its row offers Resume.";
    alert.buttons = {keepButton, stopButton, cancelButton};
    alert.defaultButton = 0;
    alert.escapeButton = 2;
    return alert;
}

ReadingQuitAlert ReadingQuitAlert::notQuit(bool kept, const std::string& notice) {
    const std::string reason =
        kept ? "The Reading list could not be saved, so it cannot be told whether the next launch would continue the "
               "reading. It goes on now. "
             : "The reading was stopped, but the Reading list could not be saved, so the next launch could continue it "
               "anyway. ";
    return ReadingQuitAlert{
        .message = "Murmel did not quit.",
        .informative = reason + readingQuitFixHint + notice,
        .buttons = {okButton},
        .defaultButton = 0,
        .escapeButton = 0,
    };
}

}  // namespace auren
