/*
 * Flattens transcript paragraphs into one string, a parallel list of styled pieces and the list of
 * phrases that can be edited. The string is the pieces' texts joined in order, so its length while
 * it is being built is the offset of the next piece. Each target's range is an offset into that
 * string, which LiveTranscriptView uses as a position in its document.
 */
#include "AurenApp/MainWindow/MeetingContent/LiveTranscriptRendering.hpp"

#include <string>

#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"

namespace auren {

// Every track other than "system" reads as "Mic".
QString LiveTranscriptRendering::label(const LiveParagraph& paragraph) {
    const QString track = paragraph.track == "system" ? QStringLiteral("System") : QStringLiteral("Mic");
    if (!paragraph.speakerName) return track;
    return QString::fromStdString(*paragraph.speakerName) + QStringLiteral(" \u00B7 ") + track;
}

LiveTranscriptRendering LiveTranscriptRendering::render(const std::vector<LiveParagraph>& paragraphs) {
    LiveTranscriptRendering rendering;
    // The text is appended before the piece is moved from, and both change together so that
    // offsets stay true.
    const auto add = [&rendering](Piece piece) {
        rendering.text += piece.text;
        rendering.pieces.push_back(std::move(piece));
    };
    for (std::size_t index = 0; index < paragraphs.size(); ++index) {
        const LiveParagraph& paragraph = paragraphs[index];
        const int number = static_cast<int>(index);
        const bool system = paragraph.track == "system";
        if (index > 0) add(Piece{Piece::Kind::separator, QStringLiteral("\n"), number, system, true});
        add(Piece{Piece::Kind::marker, QString::fromUtf8(marker), number, system, true});
        add(Piece{Piece::Kind::label,
                  label(paragraph) + QStringLiteral("  ") + QString::fromStdString(MeetingFormat::clock(paragraph.start)) +
                      QStringLiteral("\n"),
                  number, system, true});
        for (std::size_t at = 0; at < paragraph.runs.size(); ++at) {
            const LiveRun& run = paragraph.runs[at];
            if (at > 0) add(Piece{Piece::Kind::separator, QStringLiteral(" "), number, system, run.isFinal});
            // Taken after the separator and before the run itself. In a first paragraph labelled
            // "Mic" with a clock text of 4 characters, the first run starts at 2 + 3 + 2 + 4 + 1 =
            // 12.
            const int location = static_cast<int>(rendering.text.size());
            const QString shown = QString::fromStdString(run.text);
            add(Piece{Piece::Kind::run, shown, number, system, run.isFinal});
            // A run lacking any of these is still shown but gets no target, so it can't be
            // corrected or named.
            if (!run.isFinal || !run.segmentID || !run.firstWord || !run.endWord || !run.start || !run.end) continue;
            LiveHint hint;
            hint.schemaVersion = 1;
            hint.segmentID = *run.segmentID;
            hint.track = paragraph.track;
            hint.firstWord = *run.firstWord;
            hint.endWord = *run.endWord;
            hint.start = *run.start;
            hint.end = *run.end;
            hint.heard = run.text;
            hint.action = LiveHint::Action::replaceText(run.text);
            rendering.targets.push_back(
                LiveEditTarget{LiveTextRange{location, static_cast<int>(shown.size())}, std::move(hint), run.speakerName});
        }
    }
    return rendering;
}

}  // namespace auren
