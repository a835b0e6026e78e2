#pragma once

// Rows of a small labelled meeting, as the turn list gets them: the review
// of a fixture session opened with the review model, its shown turns grouped
// into paragraphs, each paragraph's text and words from the review.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptWordFix.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren::apptests {

struct TurnRow {
    ReviewParagraph paragraph;
    std::string text;
    std::vector<ReviewWord> words;
};

class TurnFixture {
public:
    explicit TurnFixture(const std::vector<testsupport::SpokenTurn>& turns) : review_(turns) {
        ReviewSession& session = review_.open();
        const ReviewShownTurns shown = session.shown();
        for (ReviewParagraph& paragraph :
             ReviewParagraphs::group(shown.shownTurns(), {}, {}, ReviewParagraphs::gapSeconds)) {
            TurnRow row{paragraph, "", {}};
            for (const ProjectedTurn& turn : paragraph.turns) {
                const std::string text = shown.text(turn);
                if (!text.empty()) row.text += (row.text.empty() ? "" : " ") + text;
                const std::vector<ReviewWord>& words = shown.words(turn);
                row.words.insert(row.words.end(), words.begin(), words.end());
            }
            rows.push_back(std::move(row));
        }
    }

    // The stand-up: Ada's two turns make one row, then Bo's doubtful turn
    // over Ada's voice, then Ada again an hour later.
    static std::vector<testsupport::SpokenTurn> standup() {
        return {
            {.id = "T1", .start = 0, .end = 4, .speakerID = "S1",
             .words = "we shipped the Kubernetes upgrade on Friday and"},
            {.id = "T2", .start = 4.5, .end = 7, .speakerID = "S1", .words = "the dashboards came back"},
            {.id = "T3", .start = 9, .end = 11, .speakerID = "S2", .words = "great news", .score = 0.3,
             .overlap = true},
            {.id = "T4", .start = 3725.9, .end = 3730, .speakerID = "S1", .words = "the the report"},
        };
    }

    std::vector<TurnRow> rows;

private:
    testsupport::SpokenReview review_;
};

inline TranscriptWordFix turnFixOf(std::int64_t first, std::int64_t end, std::string heard,
                                   TranscriptWordFixKind kind) {
    TranscriptWordFix fix;
    fix.first = first;
    fix.end = end;
    fix.heard = std::move(heard);
    fix.kind = std::move(kind);
    return fix;
}

}  // namespace auren::apptests
