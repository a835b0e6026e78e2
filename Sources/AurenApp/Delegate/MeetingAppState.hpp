#pragma once

#include <memory>
#include <optional>
#include <string>

namespace auren {

class MeetingController;
class MeetingRecording;
class UserDefaults;

// The meeting side's state of the application delegate, empty until the
// launch sets the meetings up. Used on the main executor only.
struct MeetingAppState {
    // The app's meeting controller; none when meetings are not available.
    std::shared_ptr<MeetingController> controller;
    // The controller as the recording controls see it (a test's own
    // recording without a controller).
    std::shared_ptr<MeetingRecording> recording;
    // The meeting notice the app shows now, if any.
    std::optional<std::string> notice;

    // The user's choice to record the computer's audio too: the defaults'
    // Boolean "meetingRecordSystemAudio"; true when unset or not a Boolean.
    static bool recordSystemAudio(const UserDefaults& defaults);
};

}  // namespace auren
