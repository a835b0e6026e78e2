/*
 * Checks how TranscriptRebuilder turns a closed session folder into a new current transcript,
 * joining the live phrases kept in the journal with words from a replay of the saved audio that
 * they do not cover. RebuildSession writes phrases and tone chunks through a real archive, and
 * close() must come before a rebuild. ScriptedSpeech then stands in for the speech engine, and the
 * rebuild() helper takes a lease, runs the rebuilder and collects its report and progress. The
 * tests share no state beyond these helpers: each makes its own temporary folder and reads the
 * journal, manifest and transcript back from disk. The later tests cover failures, stops, reuse of
 * an earlier rebuild and completion of one that was cut short.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSpeechFakes.hpp"
#include "ReplayTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace TranscriptRebuilderRebuildTests {

namespace fs = std::filesystem;
using Details = std::map<std::string, std::string>;

// Audio chunks are written at a low rate: the replay only counts seconds.
constexpr int toneRate = 1000;

// A finished (interrupted) session folder with journal phrases and saved
// audio chunks, written through the archive writer as a recorder would.
class RebuildSession {
public:
    // The initializers run in the order the members are declared, root_, archive_, folder_, so the
    // archive is created inside an existing folder and then asked for its own path.
    explicit RebuildSession(AudioSource source = AudioSource::microphone)
        : archive_(SessionArchive::create(root_.path(), {.name = "Standup",
                                                         .source = source,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()})),
          folder_(archive_->directory()) {}
    // After close() the pointer is null and there is nothing to release. A test that leaves early
    // through a failed assertion before close() still gives the writer lock back here.
    ~RebuildSession() {
        if (archive_) archive_->releaseLock();
    }

    // The path is a copy held beside the archive, so it stays valid after close() has dropped the
    // archive.
    const fs::path& folder() const { return folder_; }

    // `seconds` of a quiet tone on `track` from `start`.
    void addTone(const std::string& track, const std::string& id, double start, double seconds) {
        // Needs the open archive, so tones have to be added before close(). The chunk covers start
        // to start + seconds on the session's clock: 0 and 20 give audio up to 20 s.
        testsupport::writeToneChunk(*archive_, track, id, start, seconds, toneRate);
    }

    // A phrase the live track of `track` finalized.
    void phrase(const std::string& track, double start, double end, const std::string& text) {
        // Event details are strings, so the times go through std::to_string with six decimals: 10
        // becomes "10.000000". The segment ID is built from the text, so phrases in one session
        // need different texts to get different IDs. Like addTone(), this needs the archive still
        // open.
        archive_->recordEvent(MeetingEventKind::transcriptFinalized,
                              {{"track", track},
                               {"start", std::to_string(start)},
                               {"end", std::to_string(end)},
                               {"text", text},
                               {"segmentID", "live-" + text}});
    }

    // The recorder ends: the folder is left as an interrupted recording
    // leaves it after recovery.
    void close(const std::string& status = ArchiveStatus::interrupted) {
        // The status is written while the archive is still held; dropping the pointer afterwards
        // ends writing through this object. The status parameter lets a test leave the folder in a
        // state the rebuilder must refuse.
        archive_->finish(status, false);
        archive_.reset();
    }

    // Every call asks for a new lease on the same folder. The caller owns the result and has to
    // keep it alive for as long as the rebuild runs.
    std::shared_ptr<ProcessingLease> lease() const {
        return SessionArchive::acquireProcessingLease(folder_, std::chrono::seconds(1), testsupport::testEnv());
    }

    // Reads the journal from disk on each call, so it works after close() and sees what a rebuild
    // has added. Matches keep their journal order.
    std::vector<ArchiveEvent> events(const std::string& kind) const {
        std::vector<ArchiveEvent> found;
        for (const auto& event : SessionArchive::readEvents(folder_, testsupport::testEnv()).events)
            if (event.kind == kind) found.push_back(event);
        return found;
    }

    // The list is empty both when no transcript is current and when the current one has no
    // segments; tests that need to tell these apart check currentTranscriptID() instead.
    std::vector<std::string> transcriptTexts() const {
        std::vector<std::string> texts;
        if (const auto transcript = SessionFiles::currentTranscript(folder_, testsupport::testEnv()))
            for (const auto& segment : transcript->segments) texts.push_back(segment.text);
        return texts;
    }

private:
    // Declared first so that it is destroyed last: the archive is gone before the temporary folder
    // that holds its files.
    testsupport::TemporaryFolder root_;
    std::shared_ptr<SessionArchive> archive_;
    fs::path folder_;
};

// Speech that says "replayed-early" 0.5 s and "replayed-late" 2.5 s into
// every replay, so a replay from 2 s before the coverage end gives one word
// before it and one after it.
struct ScriptedSpeech : testsupport::FakeSpeechFactory {
    // The times are relative to the start of the replay, not to the session. A replay from 8 s
    // therefore yields words at 8.5 s and 10.5 s, whatever the length of the audio fed to it.
    ScriptedSpeech() {
        configure = [](testsupport::FakeSpeechSession& session) {
            session.finishResult = {testsupport::segment("early", 0.5, 1.0, "replayed-early"),
                                    testsupport::segment("late", 2.5, 3.0, "replayed-late")};
        };
    }
};

// The settings a test may vary; rebuild() supplies the speech factory and the worker pool itself.
struct Options {
    bool force = false;
    bool transcribe = true;
    // An engaged but empty list, which is a different value from an absent one. No words are
    // passed unless a test sets them.
    std::optional<std::vector<std::string>> vocabulary = std::vector<std::string>{};
    // The clocks and file steps of the rebuild (its hooks too).
    std::reference_wrapper<const SystemEnv> env = SystemEnv::host();
};

// What one rebuild returned together with the progress fractions it reported, in the order they
// arrived.
struct Run {
    RebuildReport report;
    std::vector<double> progress;
};

// Runs one rebuild under a lease of its own. Tests that need the lease or the progress callback
// for something else call TranscriptRebuilder directly.
Run rebuild(const RebuildSession& session, testsupport::FakeSpeechFactory& speech, const Options& options = {},
            std::stop_token token = {}) {
    // Held in a local until the function returns, because the rebuilder receives the lease by
    // reference.
    const auto lease = session.lease();
    Run run;
    std::mutex mutex;
    run.report = TranscriptRebuilder::rebuild(
        session.folder(), *lease,
        {.force = options.force,
         .transcribe = options.transcribe,
         .vocabulary = options.vocabulary,
         .makeSpeech = speech.function(),
         .workers = WorkerPool::current(),
         .env = options.env},
        [&](double fraction) {
            // The callback may run on a thread other than the caller's, so the pushes are
            // serialized.
            std::lock_guard lock(mutex);
            run.progress.push_back(fraction);
        },
        token);
    return run;
}

// The live phrase ends at 4 s and the audio at 20 s, so 16 s would otherwise be due for replay.
// That no speech session is made must come from the option in one case and from the deletion
// marker in the other.
TEST(TranscriptRebuilderRebuild, NoReplayWithoutTranscriptionOrWithDeletedAudio) {
    struct Case {
        const char* name;
        bool transcribe;
        bool audioDeleted;
    };
    for (const auto& c : std::vector<Case>{{"transcribe false", false, false}, {"audio deleted", true, true}}) {
        SCOPED_TRACE(c.name);
        RebuildSession session;
        session.phrase("mic", 0, 4, "live");
        session.addTone("mic", "m1", 0, 20);
        // The marker written below names the session it belongs to, so its ID is taken from the
        // manifest.
        const std::string id = SessionArchive::readManifest(session.folder(), testsupport::testEnv()).id;
        session.close();
        // The test writes the marker but removes no chunk itself, so it is the marker that has to
        // stop the replay.
        if (c.audioDeleted)
            testsupport::writeFile(SessionPaths::audioDeleted(session.folder()),
                                   R"({"chunkCount":1,"deletedAt":"2025-01-01T00:00:00Z","schemaVersion":1,)"
                                   R"("seconds":20,"sessionID":")" +
                                       id + R"("})");
        ScriptedSpeech speech;
        const auto run = rebuild(session, speech, {.transcribe = c.transcribe});
        EXPECT_EQ(speech.calls(), 0);
        // With nothing to replay the progress goes straight from start to end, without steps
        // between.
        EXPECT_EQ(run.progress, (std::vector<double>{0, 1}));
        EXPECT_EQ(session.transcriptTexts(), (std::vector<std::string>{"live"}));
        const auto rebuilt = session.events(MeetingEventKind::transcriptRebuilt);
        ASSERT_EQ(rebuilt.size(), 1u);
        EXPECT_EQ(rebuilt[0].details.at("transcribed"), "false");
        // The journal carries seconds as text with one decimal, while the report below keeps them
        // as numbers for each track. A track that was not replayed keeps its entry with 0 instead
        // of dropping out.
        EXPECT_EQ(rebuilt[0].details.at("replayedSeconds"), "0.0");
        EXPECT_EQ(run.report.replayedSeconds, (std::map<std::string, double>{{"mic", 0.0}}));
    }
}

// Pins three boundaries: the gap that is too small to replay, the 2 s of overlap before the
// coverage end, and the clamp at the session start. For 10.06 s of audio the replay covers 10.06 -
// (10 - 2) = 2.06 s; for a coverage end of 1.5 s it covers 3 - 0 = 3 s.
TEST(TranscriptRebuilderRebuild, ReplaysOnlyAudioPastTheCoverageEndAndMergesAtIt) {
    struct Case {
        const char* name;
        // Also the end of the single live phrase, which is what sets the coverage end.
        double liveEnd;  // the coverage end
        double audioSeconds;
        std::vector<std::string> texts;
        double replayed;
    };
    const std::vector<Case> cases{
        {"0.05 s past the coverage end", 10, 10.05, {"live"}, 0},
        // From 8 s: "replayed-early" at 8.5 s falls before the coverage end.
        {"0.06 s past it: replayed from 2 s before", 10, 10.06, {"live", "replayed-late"}, 2.06},
        // From 0 s, not -0.5 s: "replayed-late" at 2.5 s.
        {"coverage end 1.5 s: replayed from 0", 1.5, 3, {"live", "replayed-late"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RebuildSession session;
        session.phrase("mic", 0, c.liveEnd, "live");
        session.addTone("mic", "m1", 0, c.audioSeconds);
        session.close();
        ScriptedSpeech speech;
        const auto run = rebuild(session, speech);
        // A gap within the tolerance must not even create a speech session.
        EXPECT_EQ(speech.calls(), c.replayed > 0 ? 1 : 0);
        EXPECT_EQ(session.transcriptTexts(), c.texts);
        // A tolerance is needed because differences such as 10.06 - 8 are not exact in binary
        // floating point.
        EXPECT_NEAR(run.report.replayedSeconds.at("mic"), c.replayed, 1e-9);
        EXPECT_DOUBLE_EQ(run.report.coverageEnd.at("mic"), c.liveEnd);
        // True even in the first case, where nothing was replayed: the flag says that
        // transcription was allowed, not that it had work to do.
        EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilt).at(0).details.at("transcribed"), "true");
    }
}

// The tracks not replayed and the replayed one come together in one order:
// by start, then "mic" before "system", whichever track was replayed.
TEST(TranscriptRebuilderRebuild, ReplayedAndSettledTracksAreOrderedTogether) {
    struct Case {
        const char* name;
        std::string replayed;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases{
        {"mic replayed", "mic", {"mic-0", "system-0", "system-1", "mic-2", "system-2", "replayed-late"}},
        {"system replayed", "system", {"mic-0", "system-0", "system-1", "mic-2", "system-2", "replayed-late"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RebuildSession session(AudioSource::microphoneAndSystem);
        // The system track is journaled first, so "mic-0" ahead of "system-0" in the result cannot
        // come from the journal order.
        for (const std::string track : {"system", "mic"}) {
            for (const int start : {0, 1, 2}) {
                // Leaves the mic without a phrase from 1 s to 2 s. When the mic is replayed from 1
                // s, "replayed-early" falls at 1.5 s, in that hole, and is still dropped: what
                // counts is the coverage end at 3 s, not the gaps before it.
                if (track == "mic" && start == 1) continue;
                session.phrase(track, start, start + 1, track + "-" + std::to_string(start));
            }
            // Audio to 3 s, the replayed track's to 6 s: that track is
            // replayed from 1 s and keeps the word at 3.5 s.
            session.addTone(track, track + "1", 0, track == c.replayed ? 6 : 3);
        }
        session.close();
        ScriptedSpeech speech;
        const auto run = rebuild(session, speech);
        // The other track's audio ends at its coverage end, so it needs no session.
        EXPECT_EQ(speech.calls(), 1);
        EXPECT_EQ(session.transcriptTexts(), c.texts);
        // Three system phrases and two mic phrases; the replayed word is not counted.
        EXPECT_EQ(run.report.journalSegments, 5);
    }
}

// The set of reported tracks follows the session's source setting, not the tracks that happen to
// have phrases or audio.
TEST(TranscriptRebuilderRebuild, AnEmptySystemTrackOfAMicAndSystemSessionIsStillReported) {
    RebuildSession session(AudioSource::microphoneAndSystem);
    session.phrase("mic", 0, 3, "live");
    session.addTone("mic", "m1", 0, 3);
    session.close();
    ScriptedSpeech speech;
    const auto run = rebuild(session, speech);
    EXPECT_EQ(run.report.coverageEnd, (std::map<std::string, double>{{"mic", 3}, {"system", 0}}));
    EXPECT_EQ(run.report.replayedSeconds, (std::map<std::string, double>{{"mic", 0}, {"system", 0}}));
    // This event comes before the transcript's completion event and already carries the full
    // details, including the ID of the new transcript. That lets a later call finish the record
    // from the journal if the rebuild is cut short.
    const auto details = session.events(MeetingEventKind::transcriptRebuilding).at(0).details;
    EXPECT_EQ(details.at("coverageEnd.system"), "0.0");
    EXPECT_EQ(details.at("replayedSeconds.system"), "0.0");
    EXPECT_EQ(details, session.events(MeetingEventKind::transcriptRebuilt).at(0).details);
    EXPECT_EQ(details.at("transcriptID"), run.report.transcriptID);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.folder(), testsupport::testEnv()), run.report.transcriptID);
    // A completed rebuild moves the session from interrupted to recovered.
    EXPECT_EQ(SessionArchive::readManifest(session.folder(), testsupport::testEnv()).status, ArchiveStatus::recovered);
}

// No live phrases exist, so both tracks are replayed from 0 s and share one scale of 30 + 90 = 120
// s. The mic comes first and ends at 30 / 120 = 0.25.
TEST(TranscriptRebuilderRebuild, ProgressFollowsTheReplayedSeconds) {
    RebuildSession session(AudioSource::microphoneAndSystem);
    session.addTone("mic", "m1", 0, 30);
    session.addTone("system", "s1", 0, 90);
    session.close();
    ScriptedSpeech speech;
    const auto run = rebuild(session, speech);
    // 0, the mic's audio as it is fed, its quarter once replayed, the
    // system's audio as it is fed, 1 once replayed and once rebuilt.
    ASSERT_GT(run.progress.size(), 4U);
    EXPECT_EQ(run.progress.front(), 0);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    // An exact search works because 0.25 has an exact binary value.
    EXPECT_NE(std::find(run.progress.begin(), run.progress.end(), 0.25), run.progress.end());
    EXPECT_TRUE(std::any_of(run.progress.begin(), run.progress.end(), [](double p) { return p > 0 && p < 0.25; }));
    EXPECT_TRUE(std::any_of(run.progress.begin(), run.progress.end(), [](double p) { return p > 0.25 && p < 1; }));
    // Stepping back two entries is valid because the size was asserted above. The two ones are
    // separate reports: the end of the replay and the end of the rebuild.
    EXPECT_EQ(std::vector<double>(run.progress.end() - 2, run.progress.end()), (std::vector<double>{1, 1}));
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilt).at(0).details.at("replayedSeconds"), "120.0");
}

// The speech of a busy computer: each replay's finish takes longer than any
// time limit would allow, and the rebuild waits for it, showing the audio
// fed meanwhile, and keeps every word.
TEST(TranscriptRebuilderRebuild, ASlowSpeechFinishesEveryReplayAndKeepsItsWords) {
    RebuildSession session(AudioSource::microphoneAndSystem);
    session.phrase("mic", 0, 3, "live");
    session.addTone("mic", "m1", 0, 30);
    session.addTone("system", "s1", 0, 30);
    session.close();
    ScriptedSpeech speech;
    std::mutex mutex;
    std::vector<double> progress;
    // Returns -1, a value outside the range of the fractions, when nothing has been reported yet.
    // It takes the same mutex as the progress callback because the two may run on different
    // threads.
    const auto last = [&] {
        std::lock_guard lock(mutex);
        return progress.empty() ? -1.0 : progress.back();
    };
    // Gets one entry for each finish that is held back, taken while the rebuild is waiting for it.
    std::vector<double> whileHeld;
    const auto lease = session.lease();
    const auto error = testsupport::withSlowFinishes(
        speech,
        [&] {
            TranscriptRebuilder::rebuild(session.folder(), *lease,
                                         {.vocabulary = std::vector<std::string>{},
                                          .makeSpeech = speech.function(),
                                          .workers = WorkerPool::current(),
                                          .env = testsupport::testEnv()},
                                         [&](double fraction) {
                                             std::lock_guard lock(mutex);
                                             progress.push_back(fraction);
                                         });
        },
        [&](std::size_t) { whileHeld.push_back(last()); });
    // The message is built only when the assertion fails, so rethrow_exception never receives a
    // null pointer.
    ASSERT_FALSE(error) << testsupport::thrownMessage([&] { std::rethrow_exception(error); });
    // The mic is replayed from 1 s (29 s), the system from 0 s (30 s).
    ASSERT_EQ(whileHeld.size(), 2U);
    // All 29 s of the mic have been fed but its words are still pending. Progress counts fed
    // audio, so it shows 29 of 29 + 30 = 59 s.
    EXPECT_NEAR(whileHeld[0], 29.0 / 59, 1e-9);
    EXPECT_NEAR(whileHeld[1], 1.0, 1e-9);
    // The mic's replay from 1 s puts its words at 1.5 s, dropped as before the coverage end of 3
    // s, and at 3.5 s. The system has no live phrase, so its words at 0.5 s and 2.5 s both stay.
    // Sorted by start, the first "replayed-late" is the system's and the second the mic's.
    EXPECT_EQ(session.transcriptTexts(),
              (std::vector<std::string>{"live", "replayed-early", "replayed-late", "replayed-late"}));
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilt).at(0).details.at("transcribed"), "true");
}

// The rebuild must write against the journal and manifest as they are when it records its result,
// not against what it read before the replay.
TEST(TranscriptRebuilderRebuild, WhatChangedWhileTheAudioWasReplayedIsKept) {
    RebuildSession session;
    session.phrase("mic", 0, 3, "live");
    session.addTone("mic", "m1", 0, 6);
    session.close();
    // Taken before the rebuild so that the events added afterwards can be told apart by number.
    const std::int64_t last = SessionArchive::readEvents(session.folder(),
                                                         testsupport::testEnv()).events.back().sequence;
    // Once the rebuild has read the session, another writer journals an
    // event and renames the meeting.
    bool changed = false;
    const auto change = [&] {
        // Progress is reported several times, but the change may be made once only; a second
        // marker would repeat the same sequence number. std::exchange sets the flag and returns
        // its old value in one step.
        if (std::exchange(changed, true)) return;
        const auto journal = SessionPaths::events(session.folder());
        // The marker takes last + 1, the number the rebuild would use next if it relied on its
        // earlier read. The two rebuild events must therefore land on last + 2 and last + 3.
        testsupport::writeFile(journal, testsupport::readFile(journal) +
                                            AurenJSON::line(ArchiveEvent{last + 1, {}, MeetingEventKind::marker, {}}));
        auto manifest = SessionArchive::readManifest(session.folder(), testsupport::testEnv());
        manifest.name = "Retro";
        testsupport::writeFile(SessionPaths::manifest(session.folder()), AurenJSON::encode(manifest, true));
    };
    ScriptedSpeech speech;
    const auto lease = session.lease();
    TranscriptRebuilder::rebuild(session.folder(), *lease,
                                 {.vocabulary = std::vector<std::string>{},
                                  .makeSpeech = speech.function(),
                                  .workers = WorkerPool::current(),
                                  .env = testsupport::testEnv()},
                                 [&](double) { change(); });
    ASSERT_TRUE(changed);

    const auto events = SessionArchive::readEvents(session.folder(), testsupport::testEnv());
    EXPECT_EQ(events.unreadableLines, 0);
    std::vector<std::string> kinds;
    for (std::size_t index = 0; index < events.events.size(); ++index) {
        // Numbers must run from 1 without a gap or a repeat, across the events of all three
        // writers: the recorder, the marker's writer and the rebuild.
        EXPECT_EQ(events.events[index].sequence, static_cast<std::int64_t>(index) + 1);
        if (events.events[index].sequence > last) kinds.push_back(events.events[index].kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{MeetingEventKind::marker, MeetingEventKind::transcriptRebuilding,
                                               MeetingEventKind::transcriptRebuilt}));
    const auto manifest = SessionArchive::readManifest(session.folder(), testsupport::testEnv());
    // The name comes from the other writer and the status from the rebuild, so neither may
    // overwrite the other's field.
    EXPECT_EQ(manifest.name, "Retro");
    EXPECT_EQ(manifest.status, ArchiveStatus::recovered);
}

TEST(TranscriptRebuilderRebuild, AFailedReplayChangesNothingAndNamesTheTrack) {
    RebuildSession session(AudioSource::microphoneAndSystem);
    session.addTone("mic", "m1", 0, 3);
    session.addTone("system", "s1", 0, 3);
    session.close();
    ScriptedSpeech speech;
    // The key counts speech sessions from 0. The mic is replayed first as session 0 and succeeds,
    // so session 1 is the system's, and the mic's finished words must not be saved either.
    speech.failures[1] = "The speech engine is not available.";
    EXPECT_EQ(testsupport::thrownMessage([&] { rebuild(session, speech); }),
              "Could not transcribe the saved system audio that live transcription missed: The speech engine is not "
              "available. The transcript was not changed; try again.");
    // No live phrase and no earlier transcript exist, so a current transcript here could only come
    // from the failed rebuild.
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.folder(), testsupport::testEnv()), std::nullopt);
    EXPECT_TRUE(session.events(MeetingEventKind::transcriptRebuilding).empty());
    EXPECT_TRUE(session.events(MeetingEventKind::transcriptRebuilt).empty());
    EXPECT_EQ(SessionArchive::readManifest(session.folder(),
                                           testsupport::testEnv()).status, ArchiveStatus::interrupted);
}

TEST(TranscriptRebuilderRebuild, AStopDuringAReplayIsACancellation) {
    RebuildSession session;
    session.addTone("mic", "m1", 0, 3);
    session.close();
    ScriptedSpeech speech;
    // Replaces the scripted words with a closed door at the first append, which keeps the replay
    // blocked halfway until the stop arrives.
    speech.configure = [](testsupport::FakeSpeechSession& fake) {
        fake.holdAppendFrom = 0;
        fake.appendDoor.close();
    };
    std::stop_source stop;
    // An exception may not leave a thread's function, so it is carried out in this pointer. It is
    // read only after join(), which makes the worker's write visible here.
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            rebuild(session, speech, {}, stop.get_token());
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    const bool held = testsupport::waitUntil([&] {
        // The session does not exist until the rebuild has asked for it, so the pointer is checked
        // before its door.
        const auto fake = speech.session(0);
        return fake && fake->appendDoor.holding();
    });
    // Stop and join come before the assertions. A failed ASSERT returns from the test, and
    // destroying a thread that is still joinable would end the process.
    stop.request_stop();
    worker.join();
    ASSERT_TRUE(held);
    ASSERT_TRUE(thrown);
    EXPECT_THROW(std::rethrow_exception(thrown), CancellationError);
    EXPECT_TRUE(session.events(MeetingEventKind::transcriptRebuilding).empty());
}

// Once the audio is replayed, a stop, or an archive that cannot be opened,
// still leaves the session as it was, its writer lock free.
TEST(TranscriptRebuilderRebuild, AStopOrAFailedOpenAfterTheReplayWritesNothing) {
    struct Case {
        const char* name;
        // Run when the replay reports its end.
        std::function<void(const fs::path& folder, std::stop_source& stop)> afterReplay;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a stop", [](const fs::path&, std::stop_source& stop) { stop.request_stop(); }, "cancelled"},
        {"exports no longer a folder",
         [](const fs::path& folder, std::stop_source&) {
             fs::remove_all(folder / "exports");
             testsupport::writeFile(folder / "exports", "");
         },
         "Archive contains an unsafe or incomplete directory layout."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RebuildSession session;
        // Forty phrases of one second put the coverage end at 40 s. With audio up to 45 s the
        // replay starts at 38 s, so a replay really takes place before the hook runs.
        for (int index = 0; index < 40; ++index)
            session.phrase("mic", index, index + 1, "live" + std::to_string(index));
        session.addTone("mic", "m1", 0, 45);
        session.close();
        ScriptedSpeech speech;
        std::stop_source stop;
        const auto lease = session.lease();
        std::string message;
        try {
            TranscriptRebuilder::rebuild(
                session.folder(), *lease,
                {.force = true,
                 .vocabulary = std::vector<std::string>{},
                 .makeSpeech = speech.function(),
                 .workers = WorkerPool::current(),
                 .env = testsupport::testEnv()},
                [&](double fraction) {
                    // The first exact 1.0 is reported when the last replay ends, before anything
                    // is written. Both cases fail from there, so the 1.0 of a finished rebuild is
                    // not reached.
                    if (fraction == 1.0) c.afterReplay(session.folder(), stop);
                },
                stop.get_token());
            message = "no error";
        } catch (const CancellationError&) {
            // Handled ahead of std::exception so that a stop gives one fixed word, while other
            // errors keep their own text.
            message = "cancelled";
        } catch (const std::exception& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(speech.calls(), 1);
        EXPECT_FALSE(SessionArchive::isActive(session.folder(), testsupport::testEnv()));
        EXPECT_EQ(SessionArchive::currentTranscriptID(session.folder(), testsupport::testEnv()), std::nullopt);
        EXPECT_TRUE(session.events(MeetingEventKind::transcriptRebuilding).empty());
        EXPECT_EQ(SessionArchive::readManifest(session.folder(),
                                               testsupport::testEnv()).status, ArchiveStatus::interrupted);
    }
}

// The first run replays 5 s, since the coverage end of 2 s puts the start at 0. The second must
// return the saved result without speech, progress or new events, and the forced one must do the
// work again under a new ID.
TEST(TranscriptRebuilderRebuild, AnEarlierRebuildIsReusedUnlessForced) {
    RebuildSession session;
    session.phrase("mic", 0, 2, "live");
    session.addTone("mic", "m1", 0, 5);
    session.close();
    ScriptedSpeech speech;
    const auto first = rebuild(session, speech);
    ASSERT_EQ(speech.calls(), 1);

    const auto again = rebuild(session, speech);
    EXPECT_TRUE(again.report.reused);
    EXPECT_EQ(again.report.transcriptID, first.report.transcriptID);
    // The numbers of a reused rebuild match those of the run that made it, although nothing was
    // replayed this time.
    EXPECT_EQ(again.report.replayedSeconds, first.report.replayedSeconds);
    EXPECT_EQ(speech.calls(), 1);
    EXPECT_TRUE(again.progress.empty());
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilt).size(), 1u);

    const auto forced = rebuild(session, speech, {.force = true});
    EXPECT_FALSE(forced.report.reused);
    EXPECT_NE(forced.report.transcriptID, first.report.transcriptID);
    EXPECT_EQ(speech.calls(), 2);
    // A forced rebuild adds its own pair of events and leaves the earlier pair in the journal.
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilding).size(), 2u);
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilt).size(), 2u);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.folder(),
                                                  testsupport::testEnv()), forced.report.transcriptID);
}

TEST(TranscriptRebuilderRebuild, AReusableRecoveredRebuildOpensNoWriter) {
    RebuildSession session;
    session.phrase("mic", 0, 2, "live");
    session.close();
    ScriptedSpeech speech;
    const auto first = rebuild(session, speech);
    // A writer could not be opened now: the exports folder is no real folder.
    fs::remove_all(session.folder() / "exports");
    // A file in place of the folder makes opening the archive for writing fail, as the exports
    // case above shows. The second rebuild succeeding without a recording error thus means that it
    // needed no writer.
    testsupport::writeFile(session.folder() / "exports", "");
    const auto again = rebuild(session, speech);
    EXPECT_TRUE(again.report.reused);
    EXPECT_EQ(again.report.recordingError, std::nullopt);
    EXPECT_EQ(again.report.transcriptID, first.report.transcriptID);
}

// The status of a rebuild is its record's first step: when it cannot be
// written the transcript stays saved and current, and the record stops there.
TEST(TranscriptRebuilderRebuild, AStatusThatCannotBeWrittenLeavesTheSavedTranscriptUnrecorded) {
    // Replacing the manifest takes two steps, creating a temporary file and renaming it over the
    // old one. Each is made to fail in turn.
    for (const std::string call : {"create manifest.json", "rename manifest.json"}) {
        SCOPED_TRACE(call);
        RebuildSession session;
        session.phrase("mic", 0, 2, "live");
        session.close();
        const auto status = SessionArchive::readManifest(session.folder(), testsupport::testEnv()).status;
        ScriptedSpeech speech;
        // Called at once so that the environment lives exactly as long as the failing rebuild:
        // Options keeps just a reference to it. The log capture ends with it too.
        const auto run = [&] {
            const SystemEnv env = testsupport::envWithHooks(
                {.failCall = [&](const std::string& made) { return made == call ? ENOSPC : 0; }});
            LogCapture quiet;
            return rebuild(session, speech, {.env = env});
        }();
        const std::string reason = call.starts_with("create") ? "Cannot create a temporary file for manifest.json"
                                                              : "Cannot publish manifest.json";
        // The failure is handed back in the report instead of being thrown, because the transcript
        // itself has already been saved.
        EXPECT_EQ(run.report.recordingError, reason + ": No space left on device.");
        EXPECT_EQ(SessionArchive::currentTranscriptID(session.folder(),
                                                      testsupport::testEnv()), run.report.transcriptID);
        EXPECT_EQ(SessionArchive::readManifest(session.folder(), testsupport::testEnv()).status, status);
        // The first event is in the journal and the second is missing, which is the state the next
        // call recognizes and completes.
        EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilding).size(), 1u);
        EXPECT_TRUE(session.events(MeetingEventKind::transcriptRebuilt).empty());
        EXPECT_FALSE(testsupport::hasTemporaryFile(session.folder()));

        // The next call completes the record.
        const auto again = rebuild(session, speech);
        // Reused means that the saved transcript is kept; the missing status and event are added
        // without a new transcript.
        EXPECT_TRUE(again.report.reused);
        EXPECT_EQ(again.report.recordingError, std::nullopt);
        EXPECT_EQ(SessionArchive::readManifest(session.folder(),
                                               testsupport::testEnv()).status, ArchiveStatus::recovered);
        EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilt).size(), 1u);
    }
}

TEST(TranscriptRebuilderRebuild, ARebuildCutShortAfterItsTranscriptIsCompleted) {
    RebuildSession session;
    session.phrase("mic", 0, 2, "live");
    session.close();
    // The details as a rebuild of this session would journal them: one phrase ending at 2 s, no
    // audio and so no replay. Numbers are text with one decimal.
    const Details details{{"transcriptID", "CUT"},      {"journalSegments", "1"},     {"replayedSeconds", "0.0"},
                          {"transcribed", "true"},      {"coverageEnd.mic", "2.0"}, {"replayedSeconds.mic", "0.0"}};
    {
        // The block ends before rebuild() is called, so this lease and archive are gone by the
        // time it takes a lease of its own.
        const auto lease = session.lease();
        const auto archive = SessionArchive::openForMaintenance(session.folder(), *lease, testsupport::testEnv());
        // The event comes before the transcript, as in a real rebuild. Both carry the ID "CUT",
        // which is how the saved transcript is recognized as that rebuild's work.
        archive->recordEvent(MeetingEventKind::transcriptRebuilding, details);
        Transcript transcript;
        transcript.id = "CUT";
        transcript.segments = {testsupport::trackSegment("mic", 0, 2, "live", {}, "S1")};
        archive->saveTranscript(transcript, false);
        archive->releaseLock();
    }
    ScriptedSpeech speech;
    const auto run = rebuild(session, speech);
    EXPECT_TRUE(run.report.reused);
    EXPECT_EQ(run.report.transcriptID, "CUT");
    // Read back from the journaled details, since no new merge is made.
    EXPECT_EQ(run.report.journalSegments, 1);
    EXPECT_EQ(run.report.recordingError, std::nullopt);
    EXPECT_TRUE(run.progress.empty());
    const auto rebuilt = session.events(MeetingEventKind::transcriptRebuilt);
    ASSERT_EQ(rebuilt.size(), 1u);
    // The completing event repeats the details of the first one unchanged, and no second opening
    // event is added.
    EXPECT_EQ(rebuilt[0].details, details);
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilding).size(), 1u);
    EXPECT_EQ(SessionArchive::readManifest(session.folder(), testsupport::testEnv()).status, ArchiveStatus::recovered);
}

TEST(TranscriptRebuilderRebuild, RefusesARecordingOrUnrecoveredSession) {
    {
        RebuildSession session;
        // A complete status alone would not block a rebuild for being unrecovered, so the refusal
        // has to come from the held lock.
        session.close(ArchiveStatus::complete);
        // A child holding the writer lock stands in for a recorder.
        const testsupport::LockHolderProcess recorder(session.folder() / ".writer.lock");
        ScriptedSpeech speech;
        EXPECT_EQ(testsupport::thrownMessage([&] { rebuild(session, speech); }),
                  "This meeting is still recording. Stop it before rebuilding its transcript.");
    }
    RebuildSession session;
    // Nobody holds the lock here, yet the status still says processing: the session ended without
    // being finished or recovered, and it gets the other message.
    session.close(ArchiveStatus::processing);
    ScriptedSpeech speech;
    EXPECT_EQ(testsupport::thrownMessage([&] { rebuild(session, speech); }),
              "This meeting's archive was interrupted and is not recovered yet; run murmel session recover first.");
    EXPECT_TRUE(session.events(MeetingEventKind::transcriptRebuilding).empty());
}

// The lease object still exists but no longer holds anything. There are 3 s of audio past the
// coverage end, so zero speech calls show that the lease is tested before the replay, not just
// before writing.
TEST(TranscriptRebuilderRebuild, AReleasedLeaseStopsTheRebuildBeforeAnything) {
    RebuildSession session;
    session.phrase("mic", 0, 2, "live");
    session.addTone("mic", "m1", 0, 5);
    session.close();
    const auto lease = session.lease();
    lease->release();
    ScriptedSpeech speech;
    // Any exception type is accepted; what matters is the untouched session checked below. No
    // progress callback is passed.
    EXPECT_ANY_THROW(TranscriptRebuilder::rebuild(
        session.folder(), *lease,
        {.vocabulary = std::vector<std::string>{},
         .makeSpeech = speech.function(),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        nullptr));
    EXPECT_EQ(speech.calls(), 0);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.folder(), testsupport::testEnv()), std::nullopt);
    EXPECT_TRUE(session.events(MeetingEventKind::transcriptRebuilding).empty());
    EXPECT_EQ(SessionArchive::readManifest(session.folder(),
                                           testsupport::testEnv()).status, ArchiveStatus::interrupted);
}

// Tells whether a transcript is a rebuild or a revision that leads back to one, from the journal
// alone. "W" names "R" as its base and "R" has rebuild events, so it counts. "L" leads to "LIVE",
// which no rebuild event names, so both are false.
TEST(TranscriptRebuilderRebuild, RebuildSavedFollowsRevisionsBackToARebuild) {
    // The event's time is left at its default; the cases differ in kind and details.
    auto event = [](std::int64_t sequence, const std::string& kind, Details details) {
        return ArchiveEvent{sequence, {}, kind, std::move(details)};
    };
    const std::vector<ArchiveEvent> events{
        event(1, MeetingEventKind::transcriptRebuilding, {{"transcriptID", "R"}}),
        event(2, MeetingEventKind::transcriptRebuilt, {{"transcriptID", "R"}}),
        event(3, MeetingEventKind::wordsFixed, {{"transcriptID", "W"}, {"base", "R"}}),
        event(4, MeetingEventKind::transcriptRebuilding, {{"transcriptID", "HALF"}}),
        event(5, MeetingEventKind::wordsFixed, {{"transcriptID", "L"}, {"base", "LIVE"}}),
    };
    // "HALF" has an opening event and no completing one, and still counts as a rebuild. That is
    // what lets a rebuild cut short be found and reused.
    for (const auto& [id, expected] : std::vector<std::pair<std::string, bool>>{
             {"R", true}, {"W", true}, {"HALF", true}, {"L", false}, {"LIVE", false}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TranscriptRebuilder::rebuildSaved(id, events), expected);
    }
    // With an empty journal there is no evidence of a rebuild, so the answer is false even for an
    // ID that counted above.
    EXPECT_FALSE(TranscriptRebuilder::rebuildSaved("R", {}));
}

}  // namespace TranscriptRebuilderRebuildTests
}  // namespace auren
