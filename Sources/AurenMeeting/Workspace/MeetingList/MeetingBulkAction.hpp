#pragma once

namespace auren {

// What a delete of several meetings at once does to each of them.
enum class MeetingBulkAction {
    deleteMeeting,  // move the meeting's folder to the Trash
    deleteAudio,    // delete only its audio and screen captures
};

}  // namespace auren
