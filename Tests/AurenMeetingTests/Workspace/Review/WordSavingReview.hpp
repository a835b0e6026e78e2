#pragma once

// A spoken meeting (SpokenReview.hpp) opened as a review whose queue the
// real queue engine runs with the session's own runner.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "SpokenReview.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

class WordSavingReview {
public:
    SpokenReview review;
    std::shared_ptr<ReviewQueueEngine> engine = ReviewQueueEngine::make(ReviewQueueEngine::sessionRunner());
    std::shared_ptr<ReviewSession> session;

    explicit WordSavingReview(const std::vector<SpokenTurn>& turns) : review(turns) {}
    // An export rewrite still waiting on the manual clock is stopped, so
    // that its sleep does not outlive the test.
    ~WordSavingReview() {
        if (!session || !session->state().exports->timer) return;
        session->state().exports->timer->cancel();
        review.main->runUntilIdle();
    }
    WordSavingReview(const WordSavingReview&) = delete;
    WordSavingReview& operator=(const WordSavingReview&) = delete;

    // Opens the review of what the meeting holds now, its saves dated by
    // `env`'s wall clock (which must outlive the review).
    ReviewSession& open(const SystemEnv& env = SystemEnv::host()) {
        review.meeting().close();
        ReviewSession::Services services{.main = review.main, .engine = engine, .timer = review.timer,
                                         .session = review.meeting().session(), .env = env};
        services.analyseVoices = false;
        session = ReviewSession::make(std::move(services), ReviewReading::load(review.meeting().session(), std::nullopt, testsupport::testEnv()));
        return *session;
    }
    ReviewSession::State& state() { return session->state(); }
    ReviewEditQueue& editQueue() { return session->editQueue(); }
    ReviewSession::Hooks& hooks() { return session->hooks(); }
    std::filesystem::path folder() { return review.meeting().session(); }

    // Queues the edit of the segment's words first..<end to `text` as the
    // window does (ReviewWordEdits::queuedWordEdit).
    std::shared_ptr<ReviewOperation> edit(const std::string& segmentID, std::int64_t first, std::int64_t end,
                                          const std::string& text) {
        std::vector<WordRef> words;
        for (std::int64_t word = first; word < end; ++word) words.push_back({segmentID, word});
        return session->wordEdits().queuedWordEdit({.words = words, .text = text});
    }
    // Queues the undo of a saved entry, taken off the undo stack as Undo does.
    std::shared_ptr<ReviewOperation> undo(const ReviewUndoEntry& entry) {
        std::vector<ReviewUndoEntry> entries = session->undoStack().entries();
        std::erase(entries, entry);
        session->undoStack().replace(std::move(entries));
        return session->queued(ReviewOperation::Undo{ReviewOperation::UndoTarget::saved(entry)});
    }
    // Pumps the main executor until the operation finished and the queue is
    // quiet (false after 30 s).
    bool settle(const std::shared_ptr<ReviewOperation>& op) {
        return waitUntil([&] {
            review.main->runUntilIdle();
            return op->lifecycle.isFinished() && !editQueue().draining();
        });
    }
    // Pumps the main executor until the task ends; its error's sentence, or none.
    template <class T>
    std::optional<std::string> ranToEnd(Task<T> task, std::optional<T>* value = nullptr) {
        const auto running = launch(review.main, std::move(task));
        EXPECT_TRUE(waitUntil([&] {
            review.main->runUntilIdle();
            return running.isFinished();
        }));
        try {
            if constexpr (std::is_void_v<T>) {
                running.get();
            } else {
                T got = running.get();
                if (value) value->emplace(std::move(got));
            }
        } catch (...) {
            return errorDescription(std::current_exception());
        }
        return std::nullopt;
    }
    // The operation's error, or none for success.
    static std::optional<std::string> errorOf(const ReviewOperation& op) {
        if (!op.result || !*op.result) return std::nullopt;
        return errorDescription(*op.result);
    }
    // The session as it is on disk.
    SpeakerSessionSnapshot onDisk() { return ReviewReading::load(folder(), std::nullopt, testsupport::testEnv()).snapshot; }
    // The text of a segment of the current transcript on disk.
    std::string textOnDisk(const std::string& segmentID) {
        const SpeakerSessionSnapshot snapshot = onDisk();
        for (const auto& segment : snapshot.transcript.segments) {
            if (segment.id == segmentID) return segment.text;
        }
        return "(no segment " + segmentID + ")";
    }
    // The revision files under transcripts/ (the pointer not counted).
    std::size_t revisions() {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(SessionPaths::transcripts(folder()))) {
            if (entry.path().extension() == ".json" && entry.path().filename() != "current.json") ++count;
        }
        return count;
    }
    std::string logPrefix() { return "Session " + review.meeting().id() + ": "; }
};

}  // namespace auren::testsupport
