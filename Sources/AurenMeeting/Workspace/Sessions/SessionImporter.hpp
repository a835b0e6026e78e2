#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Files/AudioFileReader.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionImportRequest.hpp"

namespace auren {

class ProcessingLease;

// Turns one local audio file into a new meeting session that looks, on disk,
// like an in-person recording with the microphone: the audio, every channel
// mixed to mono, becomes the "mic" track in 30-second chunks; meeting.json
// marks the meeting as imported and names the file; when asked, the saved
// track is transcribed with the live speech engine into the first
// transcript. The session is built in an import folder (ImportStaging) and
// moved into the sessions folder only once it is whole, with its processing
// lease held for the caller. Logs in category "recorder".
namespace SessionImporter {

// A published import: the session folder <root>/<ID>.auren and its
// processing lease, held; the caller owns the lease and releases it.
struct ImportedSession {
    std::filesystem::path directory;
    std::shared_ptr<ProcessingLease> lease;
    // A sentence for the user when the file ends before its audio does: the
    // audio that could be read was imported, and the sentence says how much.
    std::optional<std::string> warning{};
};

// The import's progress, 0 to 1, never going back; called from any thread.
using Progress = std::function<void(double fraction)>;

// Imports `request.from` into `request.root` as the meeting `request.name`,
// transcribed in its locale with its backend when `request.transcribe`
// (sessions from `makeSpeech`, else the default engine's, which decode the
// audio to its end however long that takes: no time limit ends the
// transcription, an error of the speech does). Blocks the calling thread; a
// stop of `token` cancels.
//
// Refusals before anything is made on disk are invalidInput, among them a
// file cut off before a whole block of its audio. A file cut off later is
// imported as far as it could be read, with a warning. A failure after
// the import folder was made removes it, marks nothing as a session and
// throws the error with "Nothing was imported." (or a note about what was
// left) after its sentence; a failed transcription is `unavailable` and says
// how to import the audio alone. A cancellation throws CancellationError,
// or `incomplete` "The import was cancelled. <note>" when something was left.
ImportedSession importSession(SessionImportRequest request, std::stop_token token = {});

// The frames of one read of the audio: one second, at most 1,048,576 and
// never fewer than 4096.
std::size_t bufferFrames(double sampleRate);

// The plain average of the channels of interleaved `samples`, one value a
// frame ("The imported audio did not decode to floating-point samples." when
// they are not whole frames of `channels`).
std::vector<float> monoSamples(std::span<const float> samples, int channels);

}  // namespace SessionImporter

}  // namespace auren
