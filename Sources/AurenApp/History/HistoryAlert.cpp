/*
 * Words the three questions asked about kept dictations and returns them as plain values; nothing
 * is shown, cleared or deleted here. Each lists the button that changes data first and the one
 * that changes nothing second, so the choice can be read back by index and the order has to stay.
 */
#include "AurenApp/History/HistoryAlert.hpp"

#include "AurenCore/Dictation/HistoryAudio.hpp"

namespace auren {

HistoryAlert HistoryAlert::clearAfterOff(const HistoryPane::ClearTarget& target) {
    return HistoryAlert{
        .message = "History is off. Also clear " + target.phrase + "?",
        .informative = "New dictations are no longer kept. The ones already kept stay on this computer until you "
                       "clear them.",
        .buttons = {"Clear History", "Keep Them"},
        .warning = false,
    };
}

// The only one of the three in warning style.
HistoryAlert HistoryAlert::confirmClear(const HistoryPane::ClearTarget& target) {
    return HistoryAlert{
        .message = "Clear History?",
        .informative = target.sentence + " Text already written into other apps stays there.",
        .buttons = {"Clear History", "Cancel"},
        .warning = true,
    };
}

HistoryAlert HistoryAlert::deleteAudio(std::int64_t count, std::int64_t bytes) {
    // A count below 1 names no number, so the text never speaks of "0 dictations": 0 gives
    // "earlier dictations", 1 gives "1 dictation" and 3 gives "3 dictations".
    const std::string what = count < 1 ? std::string("earlier dictations")
                                       : std::to_string(count) + (count == 1 ? " dictation" : " dictations");
    return HistoryAlert{
        .message = "Also delete the audio already kept?",
        .informative = "New dictations no longer keep their audio. The audio of " + what + " (" +
                       HistoryAudio::sizeText(bytes) +
                       ") stays on this computer until you delete it; their text stays in History either way.",
        .buttons = {"Delete Audio", "Keep It"},
        .warning = false,
    };
}

}  // namespace auren
