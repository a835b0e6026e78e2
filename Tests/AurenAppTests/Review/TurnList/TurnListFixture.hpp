/*
 * Builds a ready review from made-up speech and copies what a turn list needs into the inherited
 * containers: the text and words of each shown turn by ID, the grouped paragraphs and the
 * speakers, so that content() can hand them to a list.
 */
#pragma once

// A labelled meeting of 30 turns by three speakers, opened as a review and
// grouped into the paragraphs the turn list shows: the first row holds three
// turns of Ada's, some rows one turn, some two.

#include <string>
#include <unordered_map>
#include <vector>

#include "AurenAppModel/Review/TurnList/TurnListContent.hpp"
#include "AurenAppTests/Review/TurnList/TurnListRows.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren::apptests {

class TurnListFixture : public TurnListRows {
public:
    TurnListFixture() : review_(turns()) {
        ReviewSession& session = review_.open();
        const ReviewShownTurns shown = session.shown();
        for (const ProjectedTurn& turn : shown.shownTurns()) {
            texts[turn.id] = shown.text(turn);
            words[turn.id] = shown.words(turn);
        }
        // Turns lie one second apart (T00 ends at 4, T01 starts at 5), so it is a change of
        // speaker that starts a new row here.
        paragraphs = ReviewParagraphs::group(shown.shownTurns(), {}, {}, ReviewParagraphs::gapSeconds);
        for (const char* id : {"S1", "S2", "S3"}) {
            if (std::optional<ProjectedSpeaker> speaker = shown.speaker(id)) speakers.push_back(*speaker);
        }
    }

    static std::vector<testsupport::SpokenTurn> turns() {
        // One digit per turn, so the string must stay as long as the loop below. A run of one
        // digit becomes a row: "111" gives T00 to T02, "2" gives T03, "33" gives T04 and T05.
        // Tests address rows by these numbers.
        static const char* order = "111233122311231222133211231223";
        static const std::vector<std::string> lines{
            "we shipped the Kubernetes upgrade on Friday",
            "and the dashboards came back within the hour",
            "so nobody noticed much",
            "great news",
            "what about the billing export that failed last week",
            "it failed twice",
            "the fix is in review",
            "good",
            "can we get it merged before the freeze",
            "yes if the tests pass tonight",
        };
        std::vector<testsupport::SpokenTurn> made;
        // The texts repeat every ten turns, so T03 and T13 both say "great news".
        for (int i = 0; i < 30; ++i) {
            char id[8];
            std::snprintf(id, sizeof id, "T%02d", i);
            made.push_back({.id = id, .start = i * 5.0, .end = i * 5.0 + 4, .speakerID = std::string("S") + order[i],
                            .words = lines[static_cast<std::size_t>(i) % lines.size()]});
        }
        return made;
    }

private:
    testsupport::SpokenReview review_;
};

}  // namespace auren::apptests
