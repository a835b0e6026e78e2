/*
 * Joins the segments of several saved tracks into one list by replaying the tracks in turn. Each
 * pass announces its track, hands the replay a progress sink built on the same line, closes that
 * line and appends what was heard. Nothing is kept between calls, and an exception from one track
 * drops the segments gathered before it.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionRetranscribeCommand.hpp"

#include <iterator>
#include <optional>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Live/Replay/ReplayProgressLines.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"

namespace auren {

std::string SessionRetranscribeCommand::trackLine(const std::string& track) {
    return "Transcribing " + track + "\u2026";
}

std::vector<TranscriptSegment> SessionRetranscribeCommand::transcribe(const Request& request, std::stop_token stop) {
    std::vector<TranscriptSegment> segments;
    for (const std::string& track : request.tracks) {
        // A stop between two tracks throws here instead of returning a partial list.
        if (stop.stop_requested()) throw CancellationError();
        const std::string line = trackLine(track);
        if (request.report) request.report(line);
        const ReplayProgressLines lines(line, request.report);
        std::vector<TranscriptSegment> heard = TrackReplayer::replay({.directory = request.session,
                                                                      .track = track,
                                                                      .locale = request.locale,
                                                                      .backend = request.backend,
                                                                      .makeSpeech = request.makeSpeech,
                                                                      .timeouts = std::nullopt,
                                                                      .workers = request.workers,
                                                                      .env = request.env,
                                                                      .progress = lines.fed()},
                                                                     stop);
        // Reached only after the replay has returned, so a track whose replay throws gets no
        // closing line.
        lines.finished();
        // Appending at the end keeps the track order; the strings are moved because `heard` ends
        // with this pass.
        segments.insert(segments.end(), std::make_move_iterator(heard.begin()), std::make_move_iterator(heard.end()));
    }
    return segments;
}

}  // namespace auren
