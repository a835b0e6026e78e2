#pragma once

namespace auren {

// What the Meetings list asks its owner to run on one meeting.
enum class MeetingsPaneAction { recover, labelSpeakers, deleteAudio, deleteMeeting };

}  // namespace auren
