#pragma once

// A live speech track over fake speech sessions and a real session archive
// in a temporary folder, with the journal's events read back from
// events.jsonl.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LiveSpeechFakes.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

using Details = std::map<std::string, std::string>;

class LiveTrackFixture {
public:
    FakeSpeechFactory factory;
    Messages messages;
    // While closed, each event is written and then held here.
    Door eventDoor;

    LiveTrackFixture() {
        archive_ = SessionArchive::create(root_.path(), {.name = "Standup",
                                                         .source = AudioSource::microphone,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()});
        folder_ = archive_->directory();
    }

    ~LiveTrackFixture() {
        std::lock_guard lock(mutex_);
        if (archive_) archive_->releaseLock();
    }

    const std::filesystem::path& folder() const { return folder_; }

    LiveTrack::Parameters parameters() {
        LiveTrack::Parameters p{.env = testsupport::testEnv()};
        p.track = "mic";
        p.locale = "en-US";
        p.makeSpeech = factory.function();
        p.events = [this](const std::string& kind, const Details& details) {
            std::shared_ptr<SessionArchive> archive;
            {
                std::lock_guard lock(mutex_);
                archive = archive_;
                ++attempts_;
            }
            archive->recordEvent(kind, details);
            eventDoor.pass({});
        };
        p.reporter.onMessage = [this](const std::string& sentence) { messages.add(sentence); };
        return p;
    }

    std::shared_ptr<LiveTrack> make() { return LiveTrack::make(parameters(), WorkerPool::current()); }

    // The archive stops taking events ("Archive writer is closed.").
    void closeArchive() {
        std::lock_guard lock(mutex_);
        archive_->releaseLock();
    }
    // A new writer of the same session takes events again.
    void reopenArchive() {
        auto reopened = SessionArchive::open(folder_, testsupport::testEnv());
        std::lock_guard lock(mutex_);
        archive_ = std::move(reopened);
    }

    // How many events were offered to the archive, written or not.
    int attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }

    // The live track's journal entries, in file order.
    std::vector<std::pair<std::string, Details>> journal() const {
        std::vector<std::pair<std::string, Details>> out;
        for (const auto& event : SessionArchive::readEvents(folder_, testsupport::testEnv()).events) {
            if (event.kind == "transcriptFinalized" || event.kind == "transcriptionBehind") {
                out.emplace_back(event.kind, event.details);
            }
        }
        return out;
    }

    // The "transcriptionBehind" entries as (from, reason).
    std::vector<std::pair<std::string, std::string>> behind() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [kind, details] : journal()) {
            if (kind == "transcriptionBehind") out.emplace_back(details.at("from"), details.at("reason"));
        }
        return out;
    }

    // The "segmentID"s of the "transcriptFinalized" entries.
    std::vector<std::string> journaledIDs() const {
        std::vector<std::string> out;
        for (const auto& [kind, details] : journal()) {
            if (kind == "transcriptFinalized") out.push_back(details.at("segmentID"));
        }
        return out;
    }

private:
    TemporaryFolder root_;
    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::shared_ptr<SessionArchive> archive_;
    int attempts_ = 0;
};

}  // namespace auren::testsupport
