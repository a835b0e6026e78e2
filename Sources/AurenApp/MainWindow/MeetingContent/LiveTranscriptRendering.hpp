#pragma once

#include <vector>

#include <QString>

#include "AurenAppModel/MainWindow/MeetingContent/LiveEditTarget.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveParagraph.hpp"

namespace auren {

// The live transcript as text: for each paragraph a coloured marker, the
// label (speaker name and track, its start time) on a line of its own, then
// its runs joined by single spaces; one line break between paragraphs. Each
// piece says how it is drawn; the finalized runs with word positions become
// the phrases that can be corrected or named. Pure.
struct LiveTranscriptRendering {
    struct Piece {
        enum class Kind {
            marker,    // "● " before a paragraph's label
            label,     // speaker and track, two spaces, the start, a line break
            run,       // one run's text
            separator  // the space before a run, the line break between paragraphs
        };
        Kind kind = Kind::run;
        QString text;
        int paragraph = 0;
        bool systemTrack = false;  // a marker of the track "system"
        bool final = true;         // a run that is no longer recognised
        bool operator==(const Piece&) const = default;
    };

    QString text;
    std::vector<Piece> pieces;
    std::vector<LiveEditTarget> targets;

    static constexpr const char* marker = "\u25CF ";

    // The rendering of `paragraphs`. A target's hint carries schema version
    // 1, the phrase's segment, track, word span, times and shown text as
    // `heard` and as its replacement; its id and time are left for the
    // action that stores it to give.
    static LiveTranscriptRendering render(const std::vector<LiveParagraph>& paragraphs);

    // "Ana · System", "Mic": the paragraph's label before its time.
    static QString label(const LiveParagraph& paragraph);
};

}  // namespace auren
