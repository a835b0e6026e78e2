#pragma once

// The rows a turn-list test hands the list: its paragraphs and speakers, and
// each turn's text and words by turn ID.

#include <string>
#include <unordered_map>
#include <vector>

#include "AurenAppModel/Review/TurnList/TurnListContent.hpp"

namespace auren::apptests {

struct TurnListRows {
    // The list's content for these paragraphs; it reads the maps in place.
    TurnListContent content() const {
        TurnListContent content;
        content.paragraphs = paragraphs;
        content.speakers = speakers;
        content.text = [texts = &texts](const ProjectedTurn& turn) {
            const auto found = texts->find(turn.id);
            return found == texts->end() ? std::string() : found->second;
        };
        content.words = [words = &words](const ProjectedTurn& turn) {
            const auto found = words->find(turn.id);
            return found == words->end() ? std::vector<ReviewWord>{} : found->second;
        };
        return content;
    }

    std::vector<ReviewParagraph> paragraphs;
    std::vector<ProjectedSpeaker> speakers;
    std::unordered_map<std::string, std::string> texts;              // by turn ID
    std::unordered_map<std::string, std::vector<ReviewWord>> words;  // by turn ID
};

}  // namespace auren::apptests
