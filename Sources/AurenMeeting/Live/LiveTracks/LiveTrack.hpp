#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/SharedDeadline.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/StopTimeouts.hpp"
#include "AurenCore/Recorder/TranscriptionState.hpp"
#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/Concurrency/WorkQueue.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrackResult.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Live/LiveTranscript/VolatileText.hpp"
#include "AurenMeeting/Live/Recorder/RecordingReporter.hpp"

namespace auren {

// The live transcript of one audio track of a meeting ("mic" or "system").
// The recorder pushes every captured frame (`push`, never blocking capture);
// a speech loop feeds them to speech sessions, one per capture epoch and
// after every gap of more than 1 s, each on its own time axis from 0. Volatile
// text goes to `onVolatile` (live.json), finished phrases to the session's
// event journal through the journal task. When the recogniser cannot keep up
// (the input queue is full), or a session cannot be made, fails or does not
// finish in time, the track falls behind: live transcription stops, the user
// is told once, a "transcriptionBehind" event is journaled, and the recorder
// replays the saved audio from that meeting time after the stop.
//
// Made with `make` and shared; its own threads (speech loop, journal,
// background finishes) hold it weakly and end at their next step once the
// last owner lets go.
//
// Locks: the state lock and the tasks lock are never held together, never
// across a wait, and the queues' locks are never taken under either. The
// volatile-text callback runs under the state lock (the live text
// publisher's lock is the inner one); it must be short and must not call
// back into the track.
class LiveTrack : public std::enable_shared_from_this<LiveTrack> {
public:
    // Appends one event to the session's event journal; throws when it fails.
    using Events = std::function<void(const std::string& kind, const std::map<std::string, std::string>& details)>;
    // The track's complete volatile text, each time it changes.
    using OnVolatile = std::function<void(const std::string& track, const std::vector<TranscriptSegment>& segments)>;

    struct Parameters {
        std::string track;
        std::string locale;
        SpeechBackend backend = SpeechBackend::speech;
        std::vector<std::string> contextualStrings{};
        LiveSpeechFactory makeSpeech;
        Events events;
        RecordingReporter reporter{};
        bool showPhrases = false;
        StopTimeouts timeouts = StopTimeouts::standard;
        double queueSeconds = 30;            // input capacity, seconds of audio
        std::int64_t journalCapacity = 4096;  // finished phrases waiting for the journal (at least 1)
        OnVolatile onVolatile{};
        // Its boot clock sets the stop deadline when the track finishes.
        std::reference_wrapper<const SystemEnv> env;
    };

    // What the input queue holds: a frame of a capture epoch, or a boundary
    // (an epoch stopped, or the next frame follows a gap), after which the
    // next frame starts a new session.
    struct FrameInput {
        PCMFrame frame;
        std::int64_t epoch = 0;
    };
    struct BoundaryInput {};
    using LiveInput = std::variant<FrameInput, BoundaryInput>;

    // What the journal queue holds.
    struct FinalizedItem {
        TranscriptSegment segment;
    };
    struct BehindItem {
        double from = 0;
        std::string reason;
    };
    using JournalItem = std::variant<FinalizedItem, BehindItem>;

    // A gap in the audio longer than this, in seconds, ends the session
    // being fed; the next audio starts a new one.
    static constexpr double sessionGap = 1.0;

    // Makes the track and starts its speech loop and journal task on
    // `workers`, which runs every task of the track and outlives it.
    static std::shared_ptr<LiveTrack> make(Parameters parameters, WorkerPool& workers);

    ~LiveTrack();
    LiveTrack(const LiveTrack&) = delete;
    LiveTrack& operator=(const LiveTrack&) = delete;

    const std::string& track() const noexcept { return p_.track; }

    // Makes (or reuses) a speech session for capture epoch `epoch`, which
    // begins at meeting time `epochStart`, ahead of its audio. A session that
    // cannot be made puts the track behind from `epochStart` and is told to
    // the user; only a cancellation (of `token`) is thrown.
    void prepareSession(std::int64_t epoch, double epochStart, std::stop_token token = {});

    // Queues one frame of an epoch; never waits for the recogniser. A frame
    // the full queue refuses puts the track behind from its start.
    void push(const PCMFrame& frame, std::int64_t epoch);

    // Queues a boundary (forced, it costs nothing): the session being fed
    // ends and the next frame starts a new one.
    void pushBoundary();

    // Ends live transcription within the stop budget and returns the
    // transcript. A stop of `token` cancels everything; what was collected
    // is still returned.
    LiveTrackResult finish(std::stop_token token = {});

    // Stops everything and waits, within limits, for the track's threads.
    void cancel();

    // Status values, read under the state lock.
    TranscriptionState transcription() const;
    std::optional<double> lastFinalized() const;
    std::optional<std::string> lastPhrase() const;

    // The segment moved by `offset` seconds (start, end and every word's
    // start and end) and labelled with `track`; everything else unchanged.
    static TranscriptSegment shifted(TranscriptSegment segment, double offset, const std::string& track);

    // An error's description for use inside a sentence: surrounding white
    // space removed, then every trailing ".".
    static std::string clause(std::string_view description);
    static std::string clause(const std::exception_ptr& error);

    static const Log& log();

private:
    struct Private {};

public:
    LiveTrack(Private, Parameters parameters, WorkerPool& workers);

private:
    struct SessionRecord {
        std::shared_ptr<LiveSpeechSession> session;
        std::optional<std::string> engine{};  // what the session runs on, when it names it
        std::optional<double> base{};  // meeting time of the session's time origin, once fed
        double fed = 0;                // seconds appended
        std::vector<TranscriptSegment> finals{};                  // running finals, meeting time
        std::optional<std::vector<TranscriptSegment>> result{};  // what finish() returned, session time
    };

    struct State {
        std::map<std::int64_t, SessionRecord> sessions{};
        std::int64_t nextSerial = 0;
        std::map<std::int64_t, std::int64_t> prepared{};  // epoch -> serial
        std::set<std::int64_t> pushedEpochs{};
        std::optional<std::int64_t> current{};
        std::optional<double> behindFrom{};
        std::optional<double> lastFedEnd{};
        std::map<std::string, double> unjournaled{};  // reason -> earliest time of a hole
        std::optional<double> lastFinalized{};
        std::optional<std::string> lastPhrase{};
        VolatileText volatileText{};
        bool cancelled = false;
    };

    struct Tasks {
        std::optional<TaskHandle<void>> speech{};
        std::optional<TaskHandle<void>> journal{};
        std::map<std::int64_t, TaskHandle<void>> finishing{};
    };

    // The speech loop's own position.
    struct FeedPosition {
        std::int64_t epoch = 0;
        bool firstFrame = true;
    };

    // The session a frame goes to, with its serial and the meeting time of
    // its time origin.
    struct FedSession {
        std::int64_t serial = 0;
        std::shared_ptr<LiveSpeechSession> session;
        double base = 0;
    };

    // ---- Speech (LiveTrackSpeech.cpp)
    static void runSpeech(const std::weak_ptr<LiveTrack>& weak, const std::shared_ptr<WorkQueue<LiveInput>>& input,
                          std::stop_token token);
    // Handles one input item; false to leave the loop.
    bool feed(LiveInput item, FeedPosition& position, std::stop_token token);
    // A frame of the epoch being fed, made to follow the audio fed so far
    // (ending at `lastFedEnd`): restamped when contiguous, its overlap cut;
    // nothing when nothing of it is left to feed. A long gap ends the
    // session being fed.
    std::optional<PCMFrame> alignedToFed(const PCMFrame& incoming, std::optional<double> lastFedEnd);
    // The session being fed, started for `epoch` at meeting time `at` when
    // there is none; nothing when there is none to feed.
    std::optional<FedSession> sessionToFeed(std::int64_t epoch, double at, std::stop_token token);
    // Appends the frame to the session and counts it as fed; false when the
    // session failed (or the append was cancelled).
    bool append(const FedSession& fed, const PCMFrame& frame, std::stop_token token);
    // A failed append, unless the track was cancelled or stopped: the user
    // is told, the session dropped, and the track falls behind from `from`.
    void speechFailed(const FedSession& fed, double from, const std::exception_ptr& error, std::stop_token token);
    std::int64_t makeSession(std::stop_token token);
    void discardSession(std::int64_t serial);
    std::optional<std::int64_t> startSession(std::int64_t epoch, double at, std::stop_token token);
    void fallBehind(double from, const std::string& reason);
    void finalized(const TranscriptSegment& segment, std::int64_t serial);
    void heard(const TranscriptSegment& segment, std::int64_t serial);
    // Hands the session being fed, if any, to a background finish.
    void endCurrent();
    // Under the state lock: publishes the volatile text.
    void publishVolatile() AUREN_REQUIRES(stateMutex_);

    // ---- Journal (LiveTrackJournal.cpp)
    static void runJournal(const std::weak_ptr<LiveTrack>& weak,
                           const std::shared_ptr<WorkQueue<JournalItem>>& journal);
    // Writes one item; the error of a failed write, or null.
    std::exception_ptr journalItem(const JournalItem& item);
    void noteJournalHole(double from, const std::string& reason);
    std::exception_ptr recordJournalHoles();
    void releaseVolatile(const std::string& segmentID);
    void reportJournalFailure(const std::exception_ptr& error, bool& warned) const;

    // ---- Finishing (LiveTrackFinishing.cpp)
    void finishLater(std::int64_t serial);
    void finishSession(std::int64_t serial, std::stop_token token);
    void waitForFinishing();
    void cancelEverything();
    double currentFed() const;
    LiveTrackResult result() const;
    void waitForJournal();

    const Parameters p_;
    WorkerPool& workers_;
    const std::shared_ptr<WorkQueue<LiveInput>> input_;
    const std::shared_ptr<WorkQueue<JournalItem>> journal_;
    const std::shared_ptr<SharedDeadline> stopDeadline_ = std::make_shared<SharedDeadline>();

    mutable Mutex stateMutex_;
    State state_ AUREN_GUARDED_BY(stateMutex_);
    mutable Mutex tasksMutex_;
    Tasks tasks_ AUREN_GUARDED_BY(tasksMutex_);
};

}  // namespace auren
