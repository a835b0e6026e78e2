#pragma once

#include <optional>
#include <string>

namespace auren {

// What labelling a meeting's speakers tells the rest of a post-processing run.
struct SpeakerResult {
    // The speaker run the session's labels rest on afterwards: the new run
    // when one was published, else the head's usable run.
    std::optional<std::string> runID;
    // The others-in-room setting the labelling worked with; absent only when
    // meeting.json could not be read.
    std::optional<bool> othersInRoom;
    std::optional<std::string> problem;  // makes the run partial
    std::optional<std::string> message;  // a note for the user about the labels
    bool published = false;              // a new run became the head
    bool echoChecked = false;            // the echo stage already ran in this step

    bool operator==(const SpeakerResult&) const = default;
};

}  // namespace auren
