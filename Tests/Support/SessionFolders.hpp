#pragma once

// Session folders as the session commands meet them, each written by the
// real writers (the session archive, the chunk writer, the speaker store, the
// audio deletion) and then, for the damaged kinds, spoiled the way a crash,
// a full disk or a stray copy leaves a folder: finished, labelled,
// back-dated, interrupted, damaged, with its audio deleted, a stray chunk, a
// chunk record without its checksum, a torn or unreadable journal, or held
// by a writer in another process.
//
// One temporary folder holds the sessions folder with a support folder and
// a cache folder beside it; environment() points the tool at them.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// The sample rate of the audio a built meeting records.
inline constexpr std::int64_t builtMeetingRate = 16000;

// `seconds` of a sine tone at `hertz`, at a fifth of full scale.
inline std::vector<float> toneSamples(double seconds, double hertz, std::int64_t rate = builtMeetingRate) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * static_cast<double>(rate)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.2F * static_cast<float>(std::sin(2 * 3.141592653589793 * hertz * static_cast<double>(i) /
                                                        static_cast<double>(rate)));
    }
    return samples;
}

// Transcript R1 (en-US): "hello there" on the microphone from `start` to
// `end` seconds.
inline Transcript helloTranscript(double start, double end) {
    Transcript transcript;
    transcript.id = "R1";
    transcript.createdAt = dateFromUnixSeconds(1'700'000'000);
    transcript.locale = "en-US";
    TranscriptSegment segment{"m1", start, end, "hello there"};
    segment.track = "mic";
    transcript.segments = {segment};
    return transcript;
}

// What a built meeting holds.
struct MeetingRequest {
    std::string name = "Standup";
    AudioSource source = AudioSource::microphoneAndSystem;
    // Seconds of a tone on each track the source records (the microphone at
    // 440 Hz, the system at `systemHertz`), in 30-second chunks; 0: no audio.
    double seconds = 0;
    double systemHertz = 660;
    // When set: the system track is a seeded noise instead of its tone, and
    // the microphone hears it this many milliseconds late at 0.3 of its level
    // beside its own tone: a call whose echo the analysis finds.
    std::optional<double> echoMilliseconds;
    std::optional<Transcript> transcript;  // saved as the current revision
    std::string status = "complete";      // the final status of a finished meeting
};

// A built session folder and its manifest's ID.
struct BuiltSession {
    std::filesystem::path folder;
    std::string id;
};

// Every file below `session` but the lock files (their names start with a
// dot), by its path in the session, with its content: what a command left
// written.
inline std::map<std::string, std::string> sessionFiles(const std::filesystem::path& session) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        found[std::filesystem::relative(entry.path(), session).string()] = readFile(entry.path());
    }
    return found;
}

// Every file under a folder (relative path -> its size and a hash of its
// bytes) and every folder (-> "/"), but the entries named in `skipped`: what
// a change of the folder would show, without holding every file's bytes.
inline std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder,
                                                         const std::set<std::string>& skipped = {}) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string relative = std::filesystem::relative(entry.path(), folder).string();
        if (skipped.contains(relative)) continue;
        const std::string bytes = entry.is_directory() ? "" : readFile(entry.path());
        found[relative] = entry.is_directory() ? "/"
                                               : std::to_string(bytes.size()) + " bytes, hash " +
                                                     std::to_string(std::hash<std::string>{}(bytes));
    }
    return found;
}

class SessionFolders {
public:
    SessionFolders() { std::filesystem::create_directories(sessions()); }

    const std::filesystem::path& path() const noexcept { return folder_.path(); }
    std::filesystem::path sessions() const { return folder_ / "Sessions"; }
    std::filesystem::path support() const { return folder_ / "Support"; }
    std::filesystem::path cache() const { return folder_ / "cache"; }
    // AUREN_DATA_DIR, AUREN_SUPPORT_DIR and XDG_CACHE_HOME on the folders above.
    std::map<std::string, std::string> environment() const {
        return {{"AUREN_DATA_DIR", sessions().string()},
                {"AUREN_SUPPORT_DIR", support().string()},
                {"XDG_CACHE_HOME", cache().string()}};
    }

    // A meeting being recorded by this process: its audio written and its
    // transcript saved, the archive still open and holding the writer lock.
    std::shared_ptr<SessionArchive> recording(const MeetingRequest& request = {}) const {
        auto archive = SessionArchive::create(sessions(), {.name = request.name,
                                                           .source = request.source,
                                                           .locale = "en-US",
                                                           .backend = SpeechBackend::speech,
                                                           .env = testsupport::testEnv()});
        if (request.seconds > 0) {
            AudioChunkWriter writer(archive, 30, true);
            std::vector<float> microphone = toneSamples(request.seconds, 440);
            std::vector<float> system = toneSamples(request.seconds, request.systemHertz);
            if (request.echoMilliseconds) {
                std::mt19937 random(11);
                std::uniform_real_distribution<float> noise(-0.2F, 0.2F);
                for (float& sample : system) sample = noise(random);
                const auto late = static_cast<std::size_t>(*request.echoMilliseconds * builtMeetingRate / 1000);
                for (std::size_t i = late; i < microphone.size(); ++i) microphone[i] += 0.3F * system[i - late];
            }
            if (request.source != AudioSource::system) {
                writer.append(CapturedAudio{"mic", PCMFrame(std::move(microphone), builtMeetingRate, 1, 0)});
            }
            if (request.source != AudioSource::microphone) {
                writer.append(CapturedAudio{"system", PCMFrame(std::move(system), builtMeetingRate, 1, 0)});
            }
            writer.finish();
        }
        if (request.transcript) archive->saveTranscript(*request.transcript, false);
        return archive;
    }

    // A meeting whose recorder finished it with `request.status`.
    BuiltSession finished(const MeetingRequest& request = {}) const {
        const auto archive = recording(request);
        archive->finish(request.status, false);
        return {archive->directory(), archive->id()};
    }

    // A meeting whose recorder stopped without finishing it: the manifest
    // still says "recording" and nobody holds the writer lock.
    BuiltSession interrupted(const MeetingRequest& request = {}) const {
        const auto archive = recording(request);
        archive->releaseLock();
        return {archive->directory(), archive->id()};
    }

    // A finished meeting labelled as LabelledSession labels one: transcript
    // TR1 (unless the request brings its own) and run R1, whose turns T1, T2
    // and T3 are spoken by S1, S2 and S1, named by the head.
    BuiltSession labelled(MeetingRequest request = {}) const {
        if (!request.transcript) request.transcript = threeSegmentTranscript(labelledSessionMade);
        const BuiltSession built = finished(request);
        writeHeadRun(threeTurnRun(built.id, labelledSessionMade, {"S1", "S2", "S1"}), built.folder,
                     labelledSessionMade);
        return built;
    }

    // A finished meeting whose manifest no longer reads (a torn write); its
    // audio files stay where the recorder put them.
    BuiltSession damaged(const MeetingRequest& request = {}) const {
        const BuiltSession built = finished(request);
        writeFile(SessionPaths::manifest(built.folder), "{\"schemaVersion\":1,\"id\":");
        return built;
    }

    // ---- Changes to a built session folder ----

    // Dates the meeting `createdAt` in its manifest (and meeting.json, when
    // it has one), as a meeting recorded then.
    static void backDate(const std::filesystem::path& session, Date createdAt) {
        SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
        manifest.createdAt = createdAt;
        AtomicFile::writeJSON(manifest, SessionPaths::manifest(session), 0600, testsupport::testEnv());
        const auto meetingFile = SessionPaths::meetingInfo(session);
        if (std::filesystem::exists(meetingFile)) {
            MeetingInfo meeting = AurenJSON::decode<MeetingInfo>(readFile(meetingFile));
            meeting.createdAt = createdAt;
            AtomicFile::writeJSON(nlohmann::json(meeting), meetingFile, 0600, testsupport::testEnv());
        }
    }

    // The name meeting.json gives the meeting (written as a rename would,
    // with the settings the manifest implies).
    static void nameMeeting(const std::filesystem::path& session, const std::string& name) {
        const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
        MeetingInfo meeting = MeetingInfo::inferred(manifest.id, manifest.source, manifest.createdAt);
        meeting.name = name;
        AtomicFile::writeJSON(nlohmann::json(meeting), SessionPaths::meetingInfo(session), 0600,
                              testsupport::testEnv());
    }

    // Deletes the meeting's audio as `murmel session delete --audio-only`
    // does: audio-deleted.json first, then the audio; the manifest keeps
    // listing the chunks.
    static void deleteAudio(const std::filesystem::path& session) {
        const auto lease = SessionArchive::acquireProcessingLease(session, std::chrono::seconds(1),
                                                                  testsupport::testEnv());
        SessionDeletion::deleteAudio(session, *lease, testEnv());
    }

    // A chunk file on disk that no manifest record lists, as a recorder
    // killed between writing a chunk and listing it leaves one; its path
    // relative to the session folder.
    static std::string strayChunk(const std::filesystem::path& session, const std::string& track = "mic",
                                  const std::string& fileName = "009999.caf") {
        const std::string relative = "audio/" + track + "/" + fileName;
        std::filesystem::create_directories(session / "audio" / track);
        writeFile(session / relative, std::string(4096, '\0'));
        return relative;
    }

    // The manifest's chunk record `index` without its checksum; its path.
    static std::string dropChecksum(const std::filesystem::path& session, std::size_t index = 0) {
        SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
        manifest.chunks.at(index).sha256.reset();
        AtomicFile::writeJSON(manifest, SessionPaths::manifest(session), 0600, testsupport::testEnv());
        return manifest.chunks.at(index).relativePath;
    }

    // `count` whole journal lines that are no event, read past and counted.
    static void appendUnreadableJournalLines(const std::filesystem::path& session, int count) {
        std::ofstream journal(SessionPaths::events(session), std::ios::binary | std::ios::app);
        for (int line = 0; line < count; ++line) journal << "not an event " << line << "\n";
    }

    // The start of an event without its line end, as a write cut off leaves it.
    static void tearJournal(const std::filesystem::path& session) {
        std::ofstream(SessionPaths::events(session), std::ios::binary | std::ios::app) << "{\"sequence\":99,\"ki";
    }

    // Another process holding the session's writer lock, as a recorder
    // writing it does, until the result is destroyed.
    static std::unique_ptr<LockHolderProcess> childWriter(const std::filesystem::path& session) {
        return std::make_unique<LockHolderProcess>(session / ".writer.lock");
    }

private:
    TemporaryFolder folder_;
};

}  // namespace auren::testsupport
