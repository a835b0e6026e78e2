#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

class UserDefaults;

// The meetings waiting for their final transcript in the background, in the
// order they were added, and the user's run-now requests whose language
// check has not finished yet. A plain value: the app keeps one, changes it
// in place and stores it after every change ("deepTranscriptionQueue" in the
// user's defaults, a data value: the compact JSON text as one JSON string).
// DeepTranscriptionSchedule decides what runs next over it. No operation
// fails; session IDs are compared as exact texts.
struct DeepTranscriptionQueue {
    struct Item {
        std::string sessionID;
        std::string path;  // the session folder the pass runs on
        Date queuedAt{};   // when it was queued or reserved
        // Asked for by the user: runs before automatic items, also on
        // battery and with the feature off, and its pass is forced.
        bool runNow = false;

        bool operator==(const Item&) const = default;
    };

    static constexpr std::string_view defaultsKey = "deepTranscriptionQueue";

    std::int64_t schemaVersion = 1;
    std::vector<Item> items;    // at most one for a session
    std::vector<Item> pending;  // run-now reservations, at most one for a session

    DeepTranscriptionQueue() = default;
    explicit DeepTranscriptionQueue(std::vector<Item> items) : items(std::move(items)) {}

    // The stored queue; the empty queue when `data` is absent, is not a
    // queue (an item without one of its four keys makes the whole queue
    // unreadable) or has a schema version other than 1. A missing "pending"
    // is no reservations.
    static DeepTranscriptionQueue decode(const std::optional<std::string>& data);
    // The stored form: compact JSON, keys sorted, dates to the whole second;
    // absent when it cannot be encoded (a path that is not UTF-8).
    std::optional<std::string> encoded() const;

    // The queue stored in `defaults`; empty when none is stored or the value
    // is not a string.
    static DeepTranscriptionQueue stored(const UserDefaults& defaults);
    // Stores the queue in `defaults` (UserDefaults::set, whose errors are
    // thrown); a queue that cannot be encoded leaves the stored one as it is
    // and gives false.
    bool store(const UserDefaults& defaults) const;

    // A session already queued keeps its date and place, takes the new path
    // and stays run-now once it was; a new one is appended.
    void enqueue(const std::string& sessionID, const std::string& path, Date at, bool runNow);
    // Every item and reservation of the session.
    void remove(std::string_view sessionID);
    // Every automatic item but the kept session's; reservations stay.
    void removeAutomatic(const std::optional<std::string>& keeping);
    // With the feature off, removeAutomatic(running); whether any item went.
    bool dropAutomatic(bool enabled, const std::optional<std::string>& running);

    bool contains(std::string_view sessionID) const;
    bool isPending(std::string_view sessionID) const;

    // Replaces the session's reservation with a new one at the end of
    // `pending` (run-now); the items are left alone until it is resolved.
    void reserveRunNow(const std::string& sessionID, const std::string& path, Date at);
    // Drops the session's first reservation; accepted, it promotes the
    // session's item (run-now, the reservation's path, its own date and
    // place) or is appended as it is. False, with nothing changed, when the
    // session has no reservation.
    bool resolveRunNow(std::string_view sessionID, bool accepted);

    bool operator==(const DeepTranscriptionQueue&) const = default;
};

// {"path", "queuedAt", "runNow", "sessionID"}, every key required.
void to_json(nlohmann::json& j, const DeepTranscriptionQueue::Item& item);
void fromJSON(const JSONReader& reader, DeepTranscriptionQueue::Item& item);
// {"items", "pending", "schemaVersion"}; "pending" may be missing.
void to_json(nlohmann::json& j, const DeepTranscriptionQueue& queue);
void fromJSON(const JSONReader& reader, DeepTranscriptionQueue& queue);

}  // namespace auren
