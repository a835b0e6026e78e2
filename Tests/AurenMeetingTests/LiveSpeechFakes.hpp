#pragma once

// Scripted speech sessions and their factory for the live speech track and
// the track replayer, an event journal that can be made to fail or hold, and
// a bounded wait for what other threads are about to do.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::testsupport {

inline std::vector<double> startsOf(const std::vector<TranscriptSegment>& segments) {
    std::vector<double> out;
    for (const auto& s : segments) out.push_back(s.start);
    return out;
}

inline std::vector<std::string> idsOf(const std::vector<TranscriptSegment>& segments) {
    std::vector<std::string> out;
    for (const auto& s : segments) out.push_back(s.id);
    return out;
}

// A door that holds whoever passes `pass` while it is closed; a stop of the
// passer's token lets it through with a cancellation.
class Door {
public:
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Blocks while closed; throws CancellationError when `token` stops first.
    void pass(std::stop_token token) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        const bool opened = changed_.wait(lock, token, [&] { return open_; });
        --waiting_;
        if (!opened) throw CancellationError();
    }
    // Whether someone is held right now.
    bool holding() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = true;
    int waiting_ = 0;
};

// One scripted session: records what it is given, reports what the test
// makes it say, and finishes as scripted.
class FakeSpeechSession final : public LiveSpeechSession {
public:
    struct Appended {
        double start;
        std::size_t samples;
        int channels;
        double sampleRate;
    };

    // The script, set before the session is used (the factory's `configure`).
    std::optional<std::size_t> holdAppendFrom;  // appends from this index on wait at `appendDoor`
    Door appendDoor;
    bool appendIgnoresStop = false;          // a held append ends only when the door opens or on cancel
    std::optional<std::string> appendError;  // every append fails with this sentence
    std::map<std::size_t, TranscriptSegment> finalsOnAppend;  // said as final once that append is taken
    std::vector<TranscriptSegment> finishResult;
    std::optional<std::string> finishError;
    bool finishHangs = false;  // finish waits until cancelled (or its token stops)
    Door finishDoor;           // finish waits here first while it is closed (a slow recogniser)
    std::optional<std::string> engineName;  // what the session says it runs on

    explicit FakeSpeechSession(TranscriptUpdateHandler onUpdate) : onUpdate_(std::move(onUpdate)) {}

    void append(const PCMFrame& frame, std::stop_token token) override {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) throw AurenError::invalidInput("The speech session has ended.");
            index = entered_++;
        }
        if (holdAppendFrom && index >= *holdAppendFrom) appendDoor.pass(appendIgnoresStop ? std::stop_token{} : token);
        if (appendError) throw AurenError::invalidInput(*appendError);
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) throw CancellationError();
            appended_.push_back({frame.startTime(), frame.samples().size(), frame.channels(), frame.sampleRate()});
        }
        if (const auto final = finalsOnAppend.find(index); final != finalsOnAppend.end()) say(final->second, true);
    }

    std::vector<TranscriptSegment> finish(std::stop_token token) override {
        {
            std::lock_guard lock(mutex_);
            ++finishCalls_;
        }
        finishDoor.pass(token);
        std::unique_lock lock(mutex_);
        if (finishHangs) {
            cancelledChange_.wait(lock, token, [&] { return cancelled_; });
            throw CancellationError();
        }
        if (cancelled_) throw CancellationError();
        if (finishError) throw AurenError::io(*finishError);
        return finishResult;
    }

    // Like a real session, a cancel also ends an append that is held.
    void cancel() noexcept override {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            ++cancels_;
        }
        cancelledChange_.notify_all();
        appendDoor.open();
    }

    std::optional<std::string> engine() const override { return engineName; }

    // Delivers an update as the recogniser would.
    void say(const TranscriptSegment& segment, bool isFinal) { onUpdate_(TranscriptUpdate{segment, isFinal}); }

    std::vector<Appended> appended() const {
        std::lock_guard lock(mutex_);
        return appended_;
    }
    int cancels() const {
        std::lock_guard lock(mutex_);
        return cancels_;
    }
    int finishCalls() const {
        std::lock_guard lock(mutex_);
        return finishCalls_;
    }

private:
    TranscriptUpdateHandler onUpdate_;
    mutable std::mutex mutex_;
    std::condition_variable_any cancelledChange_;
    std::vector<Appended> appended_;
    std::size_t entered_ = 0;
    bool cancelled_ = false;
    int cancels_ = 0;
    int finishCalls_ = 0;
};

// Makes FakeSpeechSessions and keeps them in order of making.
class FakeSpeechFactory {
public:
    // Applied to every new session before it is handed out.
    std::function<void(FakeSpeechSession&)> configure;
    // The calls (counted from 0) that fail, with their sentence.
    std::map<int, std::string> failures;
    // Calls from this one on wait at `makeDoor` first (ignoring the caller's
    // stop when `makeIgnoresStop`).
    std::optional<int> holdFrom;
    bool makeIgnoresStop = false;
    Door makeDoor;

    LiveSpeechFactory function() {
        return [this](const std::string&, SpeechBackend, const std::vector<std::string>& contextualStrings,
                      TranscriptUpdateHandler onUpdate, std::stop_token caller) -> std::shared_ptr<LiveSpeechSession> {
            int call = 0;
            {
                std::lock_guard lock(mutex_);
                call = calls_++;
                lastContextualStrings_ = contextualStrings;
            }
            if (holdFrom && call >= *holdFrom) makeDoor.pass(makeIgnoresStop ? std::stop_token{} : caller);
            if (const auto failure = failures.find(call); failure != failures.end()) {
                throw AurenError::unavailable(failure->second);
            }
            auto session = std::make_shared<FakeSpeechSession>(std::move(onUpdate));
            if (configure) configure(*session);
            std::lock_guard lock(mutex_);
            sessions_.push_back(session);
            return session;
        };
    }

    std::vector<std::shared_ptr<FakeSpeechSession>> sessions() const {
        std::lock_guard lock(mutex_);
        return sessions_;
    }
    std::shared_ptr<FakeSpeechSession> session(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return index < sessions_.size() ? sessions_[index] : nullptr;
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> lastContextualStrings() const {
        std::lock_guard lock(mutex_);
        return lastContextualStrings_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeSpeechSession>> sessions_;
    std::vector<std::string> lastContextualStrings_;
    int calls_ = 0;
};

// Runs `work` on a thread of its own while the sessions of `speech` are slow
// to finish: each one's finish waits until the test has seen it waiting
// (and run `whileHeld` with the session's index), then goes on. Returns
// `work`'s error, null when it returned, once it has ended.
inline std::exception_ptr withSlowFinishes(FakeSpeechFactory& speech, const std::function<void()>& work,
                                           const std::function<void(std::size_t session)>& whileHeld = {}) {
    const auto configure = speech.configure;
    speech.configure = [configure](FakeSpeechSession& session) {
        if (configure) configure(session);
        session.finishDoor.close();
    };
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread running([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    for (std::size_t index = 0;; ++index) {
        std::shared_ptr<FakeSpeechSession> held;
        waitUntil([&] {
            held = speech.session(index);
            return done.load() || (held && held->finishDoor.holding());
        });
        if (!held || !held->finishDoor.holding()) break;
        if (whileHeld) whileHeld(index);
        held->finishDoor.open();
    }
    for (const auto& session : speech.sessions()) session->finishDoor.open();
    running.join();
    speech.configure = configure;
    return error;
}

// Sentences told to the user, collected from any thread.
class Messages {
public:
    void add(const std::string& sentence) {
        std::lock_guard lock(mutex_);
        sentences_.push_back(sentence);
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return sentences_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> sentences_;
};

}  // namespace auren::testsupport
