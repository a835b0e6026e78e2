#pragma once

#include <string_view>
#include <utility>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The user's choices about a meeting's recorded audio, kept in the settings.
class MeetingAudioPreferences {
public:
    static constexpr std::string_view confirmsDeletionKey = "confirmMeetingAudioDeletion";

    explicit MeetingAudioPreferences(UserDefaults defaults) : defaults_(std::move(defaults)) {}

    // Whether deleting a meeting's audio asks first: true unless the setting
    // holds false (also when it is unset or not a Boolean).
    bool confirmsDeletion() const;
    void setConfirmsDeletion(bool confirms) const;

private:
    UserDefaults defaults_;
};

}  // namespace auren
