#pragma once

// Session folders for the tests of the session catalog: finished sessions
// with a given manifest, and real sessions with a transcript whose
// post-processing record and speaker files a test writes.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// A finished session folder with the given manifest (no recorder behind it).
inline std::filesystem::path finishedSession(const std::filesystem::path& root, const std::string& id,
                                             const std::string& name, std::int64_t createdAt,
                                             const std::string& status, int chunks = 0) {
    const auto folder = SessionPaths::folder(id, root);
    std::filesystem::create_directories(folder);
    SessionManifest manifest;
    manifest.id = id;
    manifest.name = name;
    manifest.createdAt = dateFromUnixSeconds(createdAt);
    manifest.locale = "en-US";
    manifest.status = status;
    for (int index = 0; index < chunks; ++index) {
        AudioChunkRecord chunk;
        chunk.id = "chunk" + std::to_string(index);
        chunk.track = "mic";
        chunk.relativePath = "audio/mic/" + chunk.id + ".caf";
        chunk.start = index * 30.0;
        chunk.end = chunk.start + 30;
        chunk.sampleRate = 48000;
        chunk.channels = 1;
        chunk.frameCount = 1'440'000;
        manifest.chunks.push_back(chunk);
    }
    AtomicFile::writeJSON(manifest, SessionPaths::manifest(folder), 0600, testsupport::testEnv());
    return folder;
}

// A complete session made by the archive under `root`, with transcript R1
// and no recorder behind it.
class CatalogSession {
public:
    static inline const Date made = dateFromUnixSeconds(1'700'000'000);

    explicit CatalogSession(const std::filesystem::path& root, const std::string& name = "Standup") {
        const auto archive =
            SessionArchive::create(root, {.name = name,
                                          .source = AudioSource::microphone,
                                          .locale = "en-US",
                                          .backend = SpeechBackend::speech,
                                          .env = testsupport::testEnv()});
        Transcript transcript;
        transcript.id = "R1";
        transcript.createdAt = made;
        transcript.locale = "en-US";
        transcript.segments.push_back(segment("seg-1", 0, 3, "one two three"));
        archive->saveTranscript(transcript, false);
        archive->finish("complete", false);
        session_ = archive->directory();
        id_ = archive->id();
    }

    const std::filesystem::path& session() const noexcept { return session_; }
    const std::string& id() const noexcept { return id_; }

    // postprocess.json in `state`, naming `runID`, with `progress` as its
    // progress message.
    // Written by the process `pid`, this one unless told, with `message`.
    void record(const PostProcessingState& state, std::optional<std::string> runID,
                std::optional<std::string> progress = std::nullopt,
                std::int32_t pid = static_cast<std::int32_t>(::getpid()),
                std::string message = "Record message.") const {
        PostProcessingRecord r;
        r.sessionID = id_;
        r.state = state;
        r.pid = pid;
        r.runID = std::move(runID);
        r.message = std::move(message);
        if (progress) {
            r.progress = PostProcessingProgress{};
            r.progress->message = *progress;
        }
        r.startedAt = made;
        r.updatedAt = made;
        writeFile(SessionPaths::postprocess(session_), AurenJSON::encode(r, true));
    }

    // Run `runID` on R1, stored and named by the head.
    void label(const std::string& runID) const {
        SessionSpeakerStore::writeRun(
            oneSpeakerRun(runID, id_, made, {speakerTurn("T1", "mic", 0, 3, "S1", "c1",
                                                         {{"seg-1", 0, 3}})}), session_, testsupport::testEnv());
        writeFile(SessionPaths::head(session_),
                  AurenJSON::encode(nlohmann::json{{"schemaVersion", 1}, {"runID", runID},
                                                   {"updatedAt", "2024-03-05T14:07:09Z"}},
                                    true));
    }

private:
    std::filesystem::path session_;
    std::string id_;
};

}  // namespace auren::testsupport
