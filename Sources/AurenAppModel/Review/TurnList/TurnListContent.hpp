#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Recognition/MeetingTurnHint.hpp"

namespace auren {

// What the review window pushes into the turn list on every refresh.
struct TurnListContent {
    std::vector<ReviewParagraph> paragraphs;  // the rows, in order
    std::vector<ProjectedSpeaker> speakers;
    std::vector<SpeakerProfile> people;
    bool editable = true;  // the review accepts edits now
    std::unordered_map<std::string, MeetingTurnHint> hints;  // by turn ID
    std::function<std::string(const ProjectedTurn&)> text;   // a turn's shown text
    std::function<std::vector<ReviewWord>(const ProjectedTurn&)> words;
    // The ID a turn had before the update carries now (used during the
    // update only); unset: the same ID.
    std::function<std::string(const std::string&)> resolve;
    std::vector<ReviewWordMove> wordMoves;
    // The review's words epoch and labelling run of the shown words.
    std::int64_t wordsEpoch = 0;
    std::optional<std::string> runID;
};

}  // namespace auren
