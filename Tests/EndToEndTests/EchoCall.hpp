#pragma once

// A call for the tests of its echo: its two tracks mixed from speech and
// recorded into a session, the words of a text as the echo filter compares
// them (and of each track in the transcript files), and the tool's final
// transcript of the call on a Whisper model file.

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport::EchoCall {

// The words of `text`, lower-cased, letters and digits only.
inline std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        std::string key = EchoFilter::normalized(word);
        if (!key.empty()) words.push_back(std::move(key));
    }
    return words;
}

// A finished call of the two tracks (16 kHz, of the same length) in the
// folders' sessions: its session folder.
inline std::filesystem::path record(const SessionFolders& folders, const std::vector<float>& microphone,
                                    const std::vector<float>& system) {
    auto archive = SessionArchive::create(folders.sessions(), {.name = "Call",
                                                               .source = AudioSource::microphoneAndSystem,
                                                               .locale = "en-US",
                                                               .backend = SpeechBackend::speech,
                                                               .env = testsupport::testEnv()});
    {
        AudioChunkWriter writer(archive, 30, true);
        writer.append(CapturedAudio{"mic", PCMFrame(microphone, spokenRate, 1, 0)});
        writer.append(CapturedAudio{"system", PCMFrame(system, spokenRate, 1, 0)});
        writer.finish();
    }
    archive->finish("complete", false);
    return archive->directory();
}

// The words of each track's turns of a meeting's transcript files, in turn order.
struct TrackWords {
    std::vector<std::string> mic;
    std::vector<std::string> system;
};

inline TrackWords trackWords(const ExportDocument& document) {
    TrackWords words;
    const ExportContent content(document);
    for (const ExportTurn& turn : content.turns) {
        auto& into = turn.track == "mic" ? words.mic : words.system;
        for (auto& word : wordsOf(turn.text)) into.push_back(std::move(word));
    }
    return words;
}

// The tool's runs that give `session` its final transcript on a copy of the
// model file `model` named `name`: `setup --whisper`, then `session
// deep-transcribe` (not run when the set-up fails).
struct FinalTranscriptRuns {
    ToolRun setup;
    ToolRun deep;
};

inline FinalTranscriptRuns finalTranscript(const SessionFolders& folders, const std::filesystem::path& session,
                                           const std::filesystem::path& model, const std::string& name) {
    const std::filesystem::path ownModel = folders.path() / name;
    std::filesystem::copy_file(model, ownModel);
    auto withModel = folders.environment();
    withModel["AUREN_WHISPER_MODEL_FILE"] = ownModel.string();
    FinalTranscriptRuns runs;
    runs.setup = runMurmel({"setup", "--whisper"}, withModel);
    if (runs.setup.status == 0) runs.deep = runMurmel({"session", "deep-transcribe", session.string()}, withModel);
    return runs;
}

}  // namespace auren::testsupport::EchoCall
