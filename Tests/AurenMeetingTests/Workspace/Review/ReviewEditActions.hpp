#pragma once

// The speaker edits and the three-speaker meeting the review's command tests
// build their expectations from.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "SpokenReview.hpp"

namespace auren::testsupport {

// Three turns of three words, one speaker each (S1, S2, S3).
inline std::vector<SpokenTurn> threeSpeakers() {
    return {{.id = "T1", .start = 0, .end = 3, .speakerID = "S1", .words = "one two three"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "four five six"},
            {.id = "T3", .start = 20, .end = 23, .speakerID = "S3", .words = "seven eight nine"}};
}

inline SpeakerEditAction rename(std::string speakerID, std::optional<std::string> name) {
    return {SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}
inline SpeakerEditAction linkTo(std::string speakerID, std::string profileID) {
    return {SpeakerEditAction::LinkProfile{std::move(speakerID), std::move(profileID)}};
}
inline SpeakerEditAction reject(std::string speakerID, std::string profileID) {
    return {SpeakerEditAction::RejectProfile{std::move(speakerID), std::move(profileID)}};
}
inline SpeakerEditAction reassign(std::vector<std::string> turns, std::optional<std::string> to) {
    return {SpeakerEditAction::ReassignTurns{std::move(turns), std::move(to)}};
}

}  // namespace auren::testsupport
