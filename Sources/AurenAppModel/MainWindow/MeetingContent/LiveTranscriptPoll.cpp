/*
 * Advances the reader and rebuilds the paragraphs only when its state differs from a snapshot
 * taken just before.
 */
#include "AurenAppModel/MainWindow/MeetingContent/LiveTranscriptPoll.hpp"

#include "AurenMeeting/Live/LiveTranscript/LiveTranscript.hpp"

namespace auren::LiveTranscriptPoll {

std::optional<std::vector<LiveParagraph>> read(LiveTranscriptReader& reader, LiveMeetingPhase phase) {
    // The read changes the reader in place, so the snapshot has to come first. Finals are compared
    // by revision number alone, the rest by value.
    const std::int64_t revision = reader.revision();
    const auto volatileBefore = reader.volatileSegments();
    const std::vector<LiveHint> hintsBefore = reader.hints();
    const std::optional<MeetingMode> modeBefore = reader.mode();
    // Relies on the order of the phases: those before `saved` ask for volatile text, `saved`
    // itself for the saved transcript.
    reader.read(phase < LiveMeetingPhase::saved, phase == LiveMeetingPhase::saved);
    if (reader.revision() == revision && reader.volatileSegments() == volatileBefore && reader.hints() == hintsBefore &&
        reader.mode() == modeBefore) {
        return std::nullopt;
    }
    const std::optional<AlignmentParameters> echo =
        reader.mode() ? LiveTranscript::echoParameters(*reader.mode()) : std::nullopt;
    return LiveTranscript::paragraphs(reader.finals(), reader.volatileSegments(), echo, reader.hints(),
                                      reader.echoMask());
}

}  // namespace auren::LiveTranscriptPoll
