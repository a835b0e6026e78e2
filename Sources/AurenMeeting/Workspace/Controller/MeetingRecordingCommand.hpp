#pragma once

namespace auren {

// What a recording control sends: stop, pause or resume the followed meeting.
enum class MeetingRecordingCommand { stop, pause, resume };

}  // namespace auren
