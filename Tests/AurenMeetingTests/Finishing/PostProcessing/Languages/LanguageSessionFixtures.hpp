/*
 * Builds a real session on disk for the languages stage to run against. A LanguageSession starts
 * with its recording open: revisions, journal events and tones go through the archive until
 * finish() closes it and takes the processing lease that request() hands to the stage. Whatever is
 * written through the archive therefore has to come before finish(), and a request made earlier
 * carries a null lease. ReportingRecorder stands at the other end of a run and collects the
 * outcomes and progress reports that the stage produced.
 */
#pragma once

// A finished session for the languages stage's tests: its meeting.json, its
// transcript revisions, its journal and speaker labels as the stores write
// them, and the processing lease a run holds.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/ProcessingJournal.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Finishing/PostProcessing/LabelledRevisionFixtures.hpp"
#include "ReplayTestSupport.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// A revision "seg-1" of three words in `locale`; a merge when `languages`.
inline Transcript languageRevision(const std::string& id, const std::string& locale = "en-US",
                                   std::optional<std::vector<std::string>> languages = std::nullopt) {
    Transcript t = threeWordRevision(id);
    t.locale = locale;
    t.languages = std::move(languages);
    return t;
}

// Spoken words `text` on `track` from `start`, 0.35 s apart.
inline TranscriptSegment spokenOn(const std::string& id, const std::string& track, double start,
                                  const std::string& text) {
    std::vector<SpokenWord> words;
    std::size_t from = 0;
    while (from < text.size()) {
        // find gives npos after the last space, and min turns that into the text's length, so the
        // last word is cut like the others. "ok yes" yields the ranges 0 to 2 and 3 to 6, and then
        // from = 7 ends the loop.
        const std::size_t to = std::min(text.find(' ', from), text.size());
        // The count before the push is the word's index: with start 6.2 the words begin at 6.2,
        // 6.55, 6.9 and so on.
        words.push_back({text.substr(from, to - from), start + 0.35 * static_cast<double>(words.size())});
        from = to + 1;
    }
    return spokenSegment(id, track, words);
}

class LanguageSession {
public:
    // session_ and id_ are taken out of the archive here because finish() drops archive_ while
    // tests go on using both.
    LanguageSession()
        : archive_(SessionArchive::create(root_.path(), {.name = "Standup",
                                                         .source = AudioSource::microphone,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()})),
          session_(archive_->directory()),
          id_(archive_->id()) {}
    // Lets go of the lease while root_ still exists. archive_ is still set only when finish() was
    // not called, and then its lock is released here.
    ~LanguageSession() {
        lease_.reset();
        if (archive_) archive_->releaseLock();
    }

    const std::filesystem::path& session() const noexcept { return session_; }
    const std::string& id() const noexcept { return id_; }

    // meeting.json with these languages, of this session unless `sessionID`.
    void meeting(const std::vector<std::string>& languages, MeetingMode mode = MeetingMode::inPerson,
                 std::optional<std::string> sessionID = std::nullopt) const {
        // inferred() supplies the remaining fields, then mode and languages are overwritten. A
        // foreign sessionID gives a meeting.json that does not belong to the folder it lies in.
        MeetingInfo info = MeetingInfo::inferred(sessionID.value_or(id_), AudioSource::microphone, labelledMade);
        info.mode = mode;
        info.languages = languages;
        writeFile(session_ / "meeting.json", AurenJSON::encode(info, true));
    }

    // While the recording is open: a current revision, a journal event.
    void save(const Transcript& transcript) const { archive_->saveTranscript(transcript, false); }
    // Like save() and tone(), this goes through archive_, which is null after finish(), so none of
    // the three may be called from then on.
    void journal(const std::string& kind, const std::map<std::string, std::string>& details) const {
        archive_->recordEvent(kind, details);
    }

    // While the recording is open: `seconds` of a quiet tone on `track`.
    void tone(const std::string& track, const std::string& id, double start, double seconds) const {
        writeToneChunk(*archive_, track, id, start, seconds);
    }

    // Ends the recording with `status` and takes the processing lease.
    void finish(const std::string& status = ArchiveStatus::complete) {
        archive_->finish(status, false);
        // The fixture gives up its archive before it asks for the lease on the same folder.
        archive_.reset();
        lease_ = SessionArchive::acquireProcessingLease(session_, std::chrono::seconds(1), testsupport::testEnv());
    }

    // Read from disk at each call, so a request carries the manifest as the latest write left it.
    SessionManifest manifest() const { return SessionArchive::readManifest(session_, testsupport::testEnv()); }
    std::vector<ArchiveEvent> events() const {
        return SessionArchive::readEvents(session_, testsupport::testEnv()).events;
    }

    // Speaker labels of `transcriptID` (run-1, named by the head), renamed
    // by the user when `edited`.
    void label(const std::string& transcriptID, bool edited) const {
        // The run is written before the head that names it.
        SessionSpeakerStore::writeRun(twoTurnRun("run-1", id_, transcriptID), session_, testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, "run-1", labelledMade}, session_, testsupport::testEnv());
        if (edited) renameSpeaker();
    }
    // The user renames run-1's speaker.
    void renameSpeaker() const {
        // The edit is based on run-1 and renames its speaker S1, so label() has to have written
        // that run first. The id is fixed, so a second call would append another edit with the id
        // E1.
        SpeakerEdit edit;
        edit.id = "E1";
        edit.baseRunID = "run-1";
        edit.at = labelledMade;
        edit.source = "cli";
        edit.action = SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ada"}};
        SessionSpeakerStore::appendEdits({edit}, session_, testsupport::testEnv());
    }

    LanguageStage::Request request(std::optional<Transcript> transcript,
                                   std::optional<std::vector<std::string>> requested = std::nullopt,
                                   bool force = false) const {
        // The lease is shared with the session: a test that resets it in its own request leaves
        // lease_ held.
        return LanguageStage::Request{.session = session_,
                                      .manifest = manifest(),
                                      .transcript = std::move(transcript),
                                      .lease = lease_,
                                      .requested = std::move(requested),
                                      .force = force,
                                      .env = testsupport::testEnv()};
    }

private:
    // Declared first, so that the folder exists when the archive is created in it and is destroyed
    // after the other members.
    TemporaryFolder root_;
    std::shared_ptr<SessionArchive> archive_;
    std::filesystem::path session_;
    std::string id_;
    std::shared_ptr<ProcessingLease> lease_;
};

// The pipeline's recorder over a journal that keeps its progress reports
// and writes no file.
class ReportingRecorder {
public:
    StageRecorder& recorder() { return recorder_; }
    const std::vector<StageOutcome>& outcomes() const { return recorder_.outcomes(); }
    std::vector<PostProcessingProgress> reports() {
        // The copy is made under the lock that the journal's callback also takes, so a report
        // cannot be appended halfway through it.
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    TemporaryFolder root_;
    std::mutex mutex_;
    std::vector<PostProcessingProgress> reports_;
    // The callback uses mutex_ and reports_ through this, so both have to be declared before
    // journal_. The effects replace the write of the record with a no-op and the date with a
    // default Date.
    std::shared_ptr<ProcessingJournal> journal_ = std::make_shared<ProcessingJournal>(
        root_.path(), PostProcessingRecord{},
        [this](const PostProcessingProgress& progress) {
            std::lock_guard lock(mutex_);
            reports_.push_back(progress);
        },
        ProcessingJournal::Effects{[](const PostProcessingRecord&, const std::filesystem::path&, std::uint16_t) {},
                                   BootClock::now, [] { return Date{}; }});
    // Built from journal_, so it has to stay declared after it.
    StageRecorder recorder_{journal_};
};

}  // namespace auren::testsupport
