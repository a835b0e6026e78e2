/*
 * Collects names by walking the hints from the back, so newest first relies on hints being
 * appended in time order.
 */
#include "AurenAppModel/MainWindow/MeetingContent/LiveSpeakerNames.hpp"

namespace auren::LiveSpeakerNames {

std::vector<std::string> given(const std::vector<LiveHint>& hints) {
    std::vector<std::string> names;
    for (auto hint = hints.rbegin(); hint != hints.rend(); ++hint) {
        if (!hint->action.isReplaceText()) names.push_back(hint->action.text());
    }
    return names;
}

}  // namespace auren::LiveSpeakerNames
