/*
 * Stores the hidden meetings as one JSON array, with reads and writes sharing a tolerant parser: a
 * value that is no array gives an empty list, and entries that are no strings are skipped.
 */
#include "AurenAppModel/Review/Window/ReviewSpeakersPaneMemory.hpp"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

namespace auren {

static std::vector<std::string> paneMemoryIDs(const std::optional<nlohmann::json>& stored) {
    std::vector<std::string> ids;
    if (!stored || !stored->is_array()) return ids;
    for (const nlohmann::json& entry : *stored) {
        if (entry.is_string()) ids.push_back(entry.get<std::string>());
    }
    return ids;
}

void ReviewSpeakersPaneMemory::setHidden(bool hidden, const std::string& sessionID) const {
    defaults_.update(key, [&](std::optional<nlohmann::json> stored) -> std::optional<nlohmann::json> {
        std::vector<std::string> ids = paneMemoryIDs(stored);
        // Removing the ID first keeps it from being listed twice and lets a meeting hidden again
        // count as the newest.
        std::erase(ids, sessionID);
        if (hidden) ids.push_back(sessionID);
        // With 501 IDs the first one goes.
        if (ids.size() > limit) ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(limit));
        const nlohmann::json written = ids;
        if (stored && *stored == written) return stored;
        // Showing the pane with nothing stored leaves the key absent instead of writing an empty
        // array.
        if (!stored && ids.empty()) return std::nullopt;
        return written;
    });
}

bool ReviewSpeakersPaneMemory::isHidden(const std::string& sessionID) const {
    const std::vector<std::string> ids = hiddenMeetings();
    return std::find(ids.begin(), ids.end(), sessionID) != ids.end();
}

std::vector<std::string> ReviewSpeakersPaneMemory::hiddenMeetings() const {
    return paneMemoryIDs(defaults_.value(key));
}

}  // namespace auren
