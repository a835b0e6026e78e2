#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The user's choices about a meeting's recorded audio, kept in the settings:
// whether deleting it asks first, and the automatic clean-up of the audio of
// old meetings.
class MeetingAudioPreferences {
public:
    static constexpr std::string_view confirmsDeletionKey = "confirmMeetingAudioDeletion";
    static constexpr std::string_view cleanupKey = "meetingAudioCleanup";
    static constexpr std::string_view cleanupDaysKey = "meetingAudioCleanupDays";
    static constexpr std::int64_t defaultCleanupDays = 7;
    static constexpr std::int64_t minCleanupDays = 1;
    static constexpr std::int64_t maxCleanupDays = 365;

    explicit MeetingAudioPreferences(UserDefaults defaults) : defaults_(std::move(defaults)) {}

    // Whether deleting a meeting's audio asks first: true unless the setting
    // holds false (also when it is unset or not a Boolean).
    bool confirmsDeletion() const;
    void setConfirmsDeletion(bool confirms) const;

    // Whether the audio of old meetings is deleted by itself: off unless the
    // setting holds true.
    bool cleansUp() const;
    void setCleansUp(bool on) const;
    // The age in days past which the clean-up deletes a meeting's audio,
    // brought into 1 to 365 when read and when stored; 7 when unset or not a
    // whole number.
    std::int64_t cleanupDays() const;
    void setCleanupDays(std::int64_t days) const;
    // The clean-up's setting: `cleanupDays` while it is on, else none.
    std::optional<std::int64_t> cleanupAfterDays() const;

private:
    UserDefaults defaults_;
};

}  // namespace auren
