#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"

#include <limits>
#include <map>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

namespace {

// The counts a stored value holds; empty unless it is an object of integers
// only (no Boolean, no fraction, nothing beyond 64 bits).
std::map<std::string, std::int64_t> exportGenerationsIn(const std::optional<json>& stored) {
    if (!stored || !stored->is_object()) return {};
    std::map<std::string, std::int64_t> generations;
    for (const auto& [sessionID, count] : stored->items()) {
        if (count.is_number_unsigned()) {
            if (count.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return {};
            }
        } else if (!count.is_number_integer()) {
            return {};
        }
        generations.emplace(sessionID, count.get<std::int64_t>());
    }
    return generations;
}

// The list a stored value holds; empty unless it is an array of strings.
std::set<std::string> exportSessionsIn(const std::optional<json>& stored) {
    if (!stored || !stored->is_array()) return {};
    std::set<std::string> sessions;
    for (const auto& element : *stored) {
        if (!element.is_string()) return {};
        sessions.insert(element.get<std::string>());
    }
    return sessions;
}

// The stored list (ascending, as std::set keeps it); absent when empty.
std::optional<json> storedExportSessions(const std::set<std::string>& sessions) {
    if (sessions.empty()) return std::nullopt;
    return json(sessions);
}

std::optional<json> withoutSession(const std::optional<json>& stored, const std::string& sessionID) {
    auto sessions = exportSessionsIn(stored);
    if (sessions.erase(sessionID) == 0) return stored;
    return storedExportSessions(sessions);
}

}  // namespace

std::set<std::string> PendingExports::sessionIDs() const { return exportSessionsIn(defaults.value(key)); }

bool PendingExports::contains(const std::string& sessionID) const { return sessionIDs().contains(sessionID); }

std::optional<std::int64_t> PendingExports::generation(const std::string& sessionID) const {
    const auto generations = exportGenerationsIn(defaults.value(generationKey));
    const auto found = generations.find(sessionID);
    if (found == generations.end()) return std::nullopt;
    return found->second;
}

void PendingExports::mark(const std::string& sessionID) const {
    defaults.update(generationKey, [&](std::optional<json> stored) -> std::optional<json> {
        auto generations = exportGenerationsIn(stored);
        auto& count = generations[sessionID];
        if (count < std::numeric_limits<std::int64_t>::max()) ++count;
        return json(generations);
    });
    defaults.update(key, [&](std::optional<json> stored) -> std::optional<json> {
        auto sessions = exportSessionsIn(stored);
        if (!sessions.insert(sessionID).second) return stored;
        return storedExportSessions(sessions);
    });
}

void PendingExports::clear(const std::string& sessionID) const {
    defaults.update(key, [&](std::optional<json> stored) { return withoutSession(stored, sessionID); });
}

void PendingExports::clear(const std::string& sessionID, std::int64_t ifGeneration) const {
    defaults.update(key, [&](std::optional<json> stored) -> std::optional<json> {
        // Every writer of the counts holds the lock this change holds, so
        // the count read here (a plain read, which takes no lock) stays
        // current until the removal is written.
        const auto generations = exportGenerationsIn(defaults.value(generationKey));
        const auto found = generations.find(sessionID);
        const std::int64_t current = found == generations.end() ? 0 : found->second;
        if (current != ifGeneration) return stored;
        return withoutSession(stored, sessionID);
    });
}

}  // namespace auren
