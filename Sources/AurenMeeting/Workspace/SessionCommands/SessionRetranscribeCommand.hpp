#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"

namespace auren {

// The transcription of `session retranscribe`: every given track of a
// finished session's saved audio transcribed again from its start, one after
// another. The command line checks the session, writes the transcript file
// and prints the lines. Keeps no state.
struct SessionRetranscribeCommand {
    struct Request {
        std::filesystem::path session;
        std::vector<std::string> tracks;
        std::string locale;
        SpeechBackend backend = SpeechBackend::speech;
        // The speech sessions; the default engine's when empty.
        LiveSpeechFactory makeSpeech{};
        // Cancels a replay's speech session on a stop.
        std::reference_wrapper<WorkerPool> workers;
        // Whose file steps open the audio.
        std::reference_wrapper<const SystemEnv> env;
        // The progress lines, on the calling thread: "Transcribing <track>…"
        // before each track, then that line with " <n> %" for each new tenth
        // of its audio fed and " 100 %" once its speech has finished.
        std::function<void(const std::string& line)> report{};
    };

    // The segments of every track, in the order of `tracks`, each track's in
    // the order its replay returned them. Each replay decodes the audio to
    // its end however long the speech takes on this computer: no time limit
    // ends it. The replays' errors pass through (ReplayIncomplete when a
    // speech step fails after the first one); a stop of `stop` gives
    // CancellationError.
    static std::vector<TranscriptSegment> transcribe(const Request& request, std::stop_token stop = {});

    // "Transcribing <track>…"
    static std::string trackLine(const std::string& track);
};

}  // namespace auren
