#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// Remembers, per meeting, that its review hides the speakers pane: the
// session IDs under "reviewSpeakersHiddenMeetings" in the user defaults,
// oldest first, at most `limit` of them.
class ReviewSpeakersPaneMemory {
public:
    static constexpr std::string_view key = "reviewSpeakersHiddenMeetings";
    static constexpr std::size_t limit = 500;

    explicit ReviewSpeakersPaneMemory(UserDefaults defaults) : defaults_(std::move(defaults)) {}

    // The meeting's ID moves to the end of the list when `hidden`, and leaves
    // it otherwise; the oldest IDs past the limit are dropped. Writes only
    // when that changes the list.
    void setHidden(bool hidden, const std::string& sessionID) const;
    // Whether the meeting's review starts with its speakers pane hidden.
    bool isHidden(const std::string& sessionID) const;
    // The remembered IDs, oldest first (an unreadable entry counts as none).
    std::vector<std::string> hiddenMeetings() const;

private:
    UserDefaults defaults_;
};

}  // namespace auren
