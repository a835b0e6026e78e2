#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/StopTimeouts.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Live/Replay/ReplayIncomplete.hpp"

namespace auren {

// Transcribes one saved track of a session folder from a point of the
// meeting timeline: reads the track's audio chunks in time order, feeds them
// to speech sessions (one per stretch without a gap of more than 1 s) and
// returns their final segments on the meeting timeline, labelled with the
// track. Owns no thread and writes nothing.
namespace TrackReplayer {

// What to replay: the track of the session folder `directory` from `from`
// seconds on, recognised in `locale` by `backend` with the contextual
// strings, in sessions of `makeSpeech`, each step held to `timeouts` on a
// worker of `workers` (which also cancels sessions that do not respond),
// its files opened through the file steps of `env`. `progress`, when set,
// hears after each buffer the speech took the fraction of the track's audio
// from the start point fed so far (overlapping chunks counted once), from 0
// to 1, on the thread the appends run on.
struct Request {
    std::filesystem::path directory;
    std::string track;
    std::string locale;
    SpeechBackend backend = SpeechBackend::speech;
    std::vector<std::string> contextualStrings{};
    double from = 0;
    LiveSpeechFactory makeSpeech{};
    std::optional<StopTimeouts> timeouts{};
    std::reference_wrapper<WorkerPool> workers;
    std::reference_wrapper<const SystemEnv> env;
    std::function<void(double fraction)> progress{};
};

// `from` must be finite ("The replay start time must be a finite number.");
// below 0 counts as 0. Without `makeSpeech` the default factory is used;
// without `timeouts` no step is limited. The segments come session after
// session, each session's in the order its finish returned them.
//
// Errors: the manifest's errors; the first session's start error other than
// a time-out; ReplayIncomplete (with what was transcribed) when a later step
// fails or runs late; CancellationError (or the error the stopped work
// raised) when `token` is stopped, after cancelling the current session.
std::vector<TranscriptSegment> replay(const Request& request, std::stop_token token = {});

}  // namespace TrackReplayer

}  // namespace auren
