#pragma once

// A real session folder for the tests of live corrections and the live
// transcript, and short ways to make their records.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/LiveHints/LiveHint.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

// A session made by the session archive in a temporary folder. The archive
// stays open (as while the recorder records) until `close()`.
class LiveSessionFixture {
public:
    LiveSessionFixture()
        : archive_(SessionArchive::create(root_.path(), "Standup", AudioSource::microphoneAndSystem, "en-US",
                                          SpeechBackend::speech, std::nullopt)),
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

}  // namespace auren::testsupport
