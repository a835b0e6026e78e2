#pragma once

// A real session folder for the tests of live corrections and the live
// transcript, and short ways to make their records.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

using nlohmann::json;

// A session made by the session archive in a temporary folder. The archive
// stays open (as while the recorder records) until `close()`.
class LiveSessionFixture {
public:
    LiveSessionFixture()
        : archive_(SessionArchive::create(root_.path(), {.name = "Standup",
                                                         .source = AudioSource::microphoneAndSystem,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()})),
          session_(archive_->directory()),
          id_(archive_->id()) {}

    const std::filesystem::path& session() const noexcept { return session_; }
    const std::string& id() const noexcept { return id_; }
    const std::shared_ptr<SessionArchive>& archive() const noexcept { return archive_; }
    std::filesystem::path file(const std::string& name) const { return session_ / name; }

    // Finishes the recording and releases the writer lock.
    void close() {
        if (archive_) archive_->finish("complete", false);
        archive_.reset();
    }

private:
    TemporaryFolder root_;
    std::shared_ptr<SessionArchive> archive_;
    std::filesystem::path session_;
    std::string id_;
};

// Copies the session folder `session` with everything in it into `root`
// under its own name; the copy's path. Locks held on the original are not
// held on the copy.
inline std::filesystem::path copySession(const std::filesystem::path& session, const std::filesystem::path& root) {
    const std::filesystem::path copy = root / session.filename();
    std::filesystem::copy(session, copy, std::filesystem::copy_options::recursive);
    return copy;
}

// A valid text correction of words [first, end) of segment `segmentID`.
inline LiveHint textHint(std::string id, std::string heard, std::string text, std::string segmentID = "seg-1",
                         std::int64_t first = 0, std::int64_t end = 1) {
    LiveHint hint;
    hint.id = std::move(id);
    hint.at = dateFromUnixSeconds(1'700'000'000);
    hint.segmentID = std::move(segmentID);
    hint.track = "mic";
    hint.firstWord = first;
    hint.endWord = end;
    hint.start = 1.0;
    hint.end = 1.5;
    hint.heard = std::move(heard);
    hint.action = LiveHint::Action::replaceText(std::move(text));
    return hint;
}

inline LiveHint speakerHint(std::string id, std::string name, std::string segmentID = "seg-1",
                            std::int64_t first = 0, std::int64_t end = 1) {
    LiveHint hint = textHint(std::move(id), "hello", "x", std::move(segmentID), first, end);
    hint.action = LiveHint::Action::nameSpeaker(std::move(name));
    return hint;
}

// A live phrase of `track` with one timed word per space-separated word of
// `text`, each `step` seconds long from `start`.
inline TranscriptSegment livePhrase(std::string id, std::string track, double start, const std::string& text,
                                    double step = 0.3) {
    TranscriptSegment segment;
    segment.id = std::move(id);
    segment.track = std::move(track);
    segment.text = text;
    segment.start = start;
    double at = start;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t space = std::min(text.find(' ', offset), text.size());
        segment.words.push_back(TimedWord{text.substr(offset, space - offset), at, at + step,
                                          static_cast<std::int64_t>(offset),
                                          static_cast<std::int64_t>(space - offset), 0.9});
        at += step;
        offset = space + 1;
    }
    segment.end = at;
    return segment;
}

// The details the live speech track journals for a finalized segment.
inline std::map<std::string, std::string> finalizedDetails(const TranscriptSegment& segment) {
    return {{"track", segment.track.value_or("mic")},
            {"text", segment.text},
            {"start", NumberText::describe(segment.start)},
            {"end", NumberText::describe(segment.end)},
            {"segmentID", segment.id},
            {"words", AurenJSON::encode(json(segment.words), false)}};
}

// One journal line, as the session archive writes it.
inline std::string eventLine(std::int64_t sequence, const std::string& kind,
                             const std::map<std::string, std::string>& details) {
    return AurenJSON::line(json{{"sequence", sequence},
                                {"at", "2024-03-05T14:07:09Z"},
                                {"kind", kind},
                                {"details", details}});
}

inline std::string finalizedLine(std::int64_t sequence, const TranscriptSegment& segment) {
    return eventLine(sequence, MeetingEventKind::transcriptFinalized, finalizedDetails(segment));
}

// Appends bytes to a file as a writer in another process would.
inline void appendBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// The delay line storeEchoAnalysis records: 60 ms behind the call.
inline const EchoAnalysis::DelayFit storedEchoDelay{10, 9, 8, 60.0, 0.0};

// Stores `mask` as the session's echo analysis of its audio as it is now, as
// the echo check does: found 60 ms behind the call. The store's readers get
// `mask` with that delay line.
inline void storeEchoAnalysis(const std::filesystem::path& session, const AcousticEchoMask& mask) {
    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    const auto bytes = mask.bytes();
    const auto count = [&](AcousticEchoMask::FrameClass frameClass) {
        return static_cast<std::int64_t>(
            std::count(mask.classes().begin(), mask.classes().end(), static_cast<std::uint8_t>(frameClass)));
    };
    EchoMaskRecord record;
    record.sessionID = manifest.id;
    record.analysisVersion = EchoAnalysis::version;
    record.audio = EchoMaskStore::audioKey(manifest);
    record.createdAt = dateFromUnixSeconds(1'700'000'000);
    record.verdict = EchoAnalysis::Verdict::echo;
    record.delay = storedEchoDelay;
    record.frames = EchoMaskRecord::Frames{
        mask.frameCount(), AcousticEchoMask::hopSeconds, AcousticEchoMask::firstCentreSeconds,
        SHA256::hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
        count(AcousticEchoMask::FrameClass::echo), count(AcousticEchoMask::FrameClass::local)};
    record.seconds = 1;
    EchoMaskStore::write(record, mask, session, testsupport::testEnv());
}

}  // namespace auren::testsupport
