/*
 * Walks the event list for a transcript's detection event and tests a list of languages against a
 * target list; both functions work from their arguments and keep no state.
 */
#include "AurenMeeting/PostProcessing/LanguageStageTargets.hpp"

#include <algorithm>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/PostProcessing/WordFixStage.hpp"

namespace auren::LanguageStage {

std::optional<ArchiveEvent> mergeEvent(const std::string& transcriptID, const std::vector<ArchiveEvent>& events) {
    const std::string unfixed = WordFixStage::unfixedID(transcriptID, events);
    // Newest means last in `events`: the walk goes by list order and compares no times.
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (event->kind != MeetingEventKind::languagesDetected) continue;
        const auto id = event->details.find("transcriptID");
        if (id != event->details.end() && (id->second == transcriptID || id->second == unfixed)) return *event;
    }
    return std::nullopt;
}

bool mergeable(const std::vector<std::string>& languages, const std::vector<std::string>& target) {
    if (target.empty()) return false;
    if (std::find(languages.begin(), languages.end(), target.front()) == languages.end()) return false;
    // For three targets, the first plus one other is enough (2 >= 2) and the first alone is not;
    // for a single target the minimum drops to 1.
    return languages.size() >= std::min<std::size_t>(2, target.size());
}

}  // namespace auren::LanguageStage
