#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Files/AudioFileReader.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"

namespace auren {

// What SessionImporter::importSession imports and how: the audio file
// `from` into the sessions folder `root` as the meeting `name`, transcribed
// in `locale` with `backend` when `transcribe`.
struct SessionImportRequest {
    // Opens an audio file (already resolved).
    using OpenAudio = std::function<std::unique_ptr<AudioFileReader>(const std::filesystem::path& file)>;

    // The audio file, already resolved.
    std::filesystem::path from{};
    // The meeting's name; surrounding white space is dropped and none is left
    // is refused.
    std::string name{};
    // The sessions folder the new session is published into.
    std::filesystem::path root{};
    // The locale the saved track is transcribed in (required).
    std::string locale{};
    SpeechBackend backend = SpeechBackend::speech;
    // Words the speech engine is told to expect (cleaned before use).
    std::vector<std::string> vocabulary{};
    // Whether the saved track is transcribed into the first transcript.
    bool transcribe = false;
    // The sentence told after a transcription failed (how else the audio can
    // be transcribed); none: nothing more is said.
    std::string transcriptionFailureAdvice{};
    // The speech sessions; the default engine's when empty.
    LiveSpeechFactory makeSpeech{};
    // The meeting's languages, the one it is transcribed in first.
    std::vector<std::string> languages{};
    // Where the name came from; the user's when not given.
    std::optional<MeetingNameSource> nameSource{};
    // What a test sees of the reads that check each saved chunk (ChunkFile's
    // read hook, called on the thread that checks); none by default.
    ChunkFile::ReadHook chunkReads{};
    // The import's progress, 0 to 1, never going back; called from any thread.
    std::function<void(double fraction)> progress{};
    // The pool that cancels the transcription's speech session on a stop (the
    // post-processing services' pool).
    std::reference_wrapper<WorkerPool> workers;
    // How the audio file (already resolved) is opened: AudioFileReader's
    // FFmpeg reader unless a test passes its own.
    OpenAudio openAudio = AudioFileReader::open;
    // The wall clock that dates the session's meeting.json and transcript and
    // that the staging sweep judges a left import's age by, and the file
    // steps of the import's staging folder; the caller's, which it must
    // give.
    std::reference_wrapper<const SystemEnv> env;
};

}  // namespace auren
