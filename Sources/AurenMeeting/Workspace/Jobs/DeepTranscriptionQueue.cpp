/*
 * Edits the queue in memory and turns it into the text kept in the user's defaults and back. Work
 * sits in two lists: `items` is what may run, while `pending` holds run-now requests that
 * `reserveRunNow` adds and `resolveRunNow` later drops or moves into `items`. The edits keep each
 * list to one entry for a session by searching for its ID before adding. They change only the
 * value in memory, so a caller has to call `store` afterwards for a change to last.
 */
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"

#include <algorithm>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

namespace {

// The predicate keeps a view, not a copy, so the text behind `sessionID` has to outlive the search
// it is used in.
auto queuedOfSession(std::string_view sessionID) {
    return [sessionID](const DeepTranscriptionQueue::Item& item) { return item.sessionID == sessionID; };
}

}  // namespace

DeepTranscriptionQueue DeepTranscriptionQueue::decode(const std::optional<std::string>& data) {
    if (!data) return {};
    std::optional<DeepTranscriptionQueue> queue = AurenJSON::decodeIfValid<DeepTranscriptionQueue>(*data);
    // `fromJSON` accepts any version number; the check for version 1 is made here alone.
    if (!queue || queue->schemaVersion != 1) return {};
    return std::move(*queue);
}

std::optional<std::string> DeepTranscriptionQueue::encoded() const {
    return AurenJSON::orNothing([&] { return AurenJSON::encode(*this, false); });
}

DeepTranscriptionQueue DeepTranscriptionQueue::stored(const UserDefaults& defaults) {
    return decode(defaults.string(defaultsKey));
}

bool DeepTranscriptionQueue::store(const UserDefaults& defaults) const {
    std::optional<std::string> text = encoded();
    if (!text) return false;
    // The encoded text goes in as one JSON string, not as a nested object, because `stored` reads
    // it back with `defaults.string`.
    defaults.set(defaultsKey, nlohmann::json(std::move(*text)));
    return true;
}

void DeepTranscriptionQueue::enqueue(const std::string& sessionID, const std::string& path, Date at, bool runNow) {
    // Only `items` is searched; a reservation of the same session stays in `pending` until it is
    // resolved.
    const auto found = std::ranges::find_if(items, queuedOfSession(sessionID));
    if (found == items.end()) {
        items.push_back(Item{sessionID, path, at, runNow});
        return;
    }
    found->path = path;
    // An automatic request must not demote one made by the user: true followed by false stays
    // true.
    found->runNow = found->runNow || runNow;
}

void DeepTranscriptionQueue::remove(std::string_view sessionID) {
    std::erase_if(items, queuedOfSession(sessionID));
    // A reservation left behind could bring the removed session back through an accepted
    // `resolveRunNow`.
    std::erase_if(pending, queuedOfSession(sessionID));
}

void DeepTranscriptionQueue::removeAutomatic(const std::optional<std::string>& keeping) {
    // With no `keeping`, no ID equals the empty optional, so every automatic item goes.
    std::erase_if(items, [&](const Item& item) { return !item.runNow && item.sessionID != keeping; });
}

bool DeepTranscriptionQueue::dropAutomatic(bool enabled, const std::optional<std::string>& running) {
    if (enabled) return false;
    const std::size_t before = items.size();
    removeAutomatic(running);
    // `removeAutomatic` only erases, so a changed size is enough to tell that something went.
    return items.size() != before;
}

bool DeepTranscriptionQueue::contains(std::string_view sessionID) const {
    return std::ranges::any_of(items, queuedOfSession(sessionID));
}

bool DeepTranscriptionQueue::isPending(std::string_view sessionID) const {
    return std::ranges::any_of(pending, queuedOfSession(sessionID));
}

void DeepTranscriptionQueue::reserveRunNow(const std::string& sessionID, const std::string& path, Date at) {
    // Erasing first keeps one reservation for a session; a repeated request brings its own path
    // and date.
    std::erase_if(pending, queuedOfSession(sessionID));
    pending.push_back(Item{sessionID, path, at, true});
}

bool DeepTranscriptionQueue::resolveRunNow(std::string_view sessionID, bool accepted) {
    const auto reserved = std::ranges::find_if(pending, queuedOfSession(sessionID));
    if (reserved == pending.end()) return false;
    // Copied before the erase, which invalidates the iterator and destroys the element.
    const Item reservation = *reserved;
    pending.erase(reserved);
    // True reports that a reservation was found and dropped, also when the request was turned
    // down.
    if (!accepted) return true;
    const auto found = std::ranges::find_if(items, queuedOfSession(sessionID));
    if (found == items.end()) {
        items.push_back(reservation);
    } else {
        found->runNow = true;
        found->path = reservation.path;
    }
    return true;
}

constexpr auto deepTranscriptionQueueItemFields =
    AUREN_JSON_FIELDS(DeepTranscriptionQueue::Item, path, queuedAt, runNow, sessionID);

void to_json(nlohmann::json& j, const DeepTranscriptionQueue::Item& value) {
    JSONFields::encode(j, value, deepTranscriptionQueueItemFields);
}

void fromJSON(const JSONReader& reader, DeepTranscriptionQueue::Item& out) {
    JSONFields::decode(reader, out, deepTranscriptionQueueItemFields);
}

// Used for writing only: reading goes key by key below, because "pending" may be missing there.
constexpr auto deepTranscriptionQueueWrittenFields =
    AUREN_JSON_FIELDS(DeepTranscriptionQueue, items, pending, schemaVersion);

void to_json(nlohmann::json& j, const DeepTranscriptionQueue& value) {
    JSONFields::encode(j, value, deepTranscriptionQueueWrittenFields);
}

void fromJSON(const JSONReader& reader, DeepTranscriptionQueue& queue) {
    queue.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    queue.items = reader.required<std::vector<DeepTranscriptionQueue::Item>>("items");
    queue.pending = reader.optional<std::vector<DeepTranscriptionQueue::Item>>("pending").value_or(
        std::vector<DeepTranscriptionQueue::Item>{});
}

}  // namespace auren
