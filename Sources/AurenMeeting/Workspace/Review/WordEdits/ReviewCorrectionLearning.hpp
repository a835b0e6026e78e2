#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

namespace auren {

// The corrections a closing review learns from its word edits: what the
// window set for it (the teacher, the writer, the notice once written) and
// the one run of it at close. On the review's main executor.
class ReviewCorrectionLearning {
public:
    // Writes learned corrections: runs the change it is handed on the user's
    // corrections list; either may throw.
    using CorrectionsWriter = std::function<void(const std::function<void(CorrectionList&)>&)>;
    using Teacher = std::function<std::vector<Correction>(const ReviewWordEdit&)>;

    // Settable by the window (no other effect); an empty writer is none.
    void setCorrectionsToLearn(Teacher teacher) { teacher_ = std::move(teacher); }
    void setCorrectionsWriter(std::function<CorrectionsWriter()> writer) { writer_ = std::move(writer); }
    void setCorrectionsWritten(std::function<void()> written) { written_ = std::move(written); }

    // What a run learns from, asked as it goes.
    struct Request {
        std::filesystem::path session;
        std::string sessionID;
        // The labels shown now, and whether they could not be read again.
        std::function<const SpeakerSessionSnapshot&()> shown;
        std::function<bool()> unread;
        // Reads the labels again (may throw).
        std::function<Task<SpeakerSessionSnapshot>()> reread;
        // The review's environment: the transcripts are read, the speaker
        // lock taken and the labels read again through it.
        std::reference_wrapper<const SystemEnv> env;
    };
    // With both the teacher and the writer set: the word edits of the
    // current transcript (ReviewLearning::edits, on the shown labels, read
    // again when they are not on that transcript or did not reread) taught
    // and, unless none is taught, written through the writer as this
    // meeting's on the worker pool under the session's speaker lock (2 s),
    // only while the transcript, its labels and the edits they give are
    // still those; the notice once at least one was taken in. Never throws;
    // at most one log line.
    Task<void> learn(Request request) const;

private:
    // How the write of learned corrections ended: the writer ran and took
    // `applied` of them in; it threw (the log category of its error); or the
    // transcript or its labels changed since the edits were read.
    struct Outcome {
        struct Learned {
            std::size_t applied = 0;
        };
        struct NotWritten {
            std::string category;
        };
        struct Changed {};
        std::variant<Learned, NotWritten, Changed> value;
    };

    Teacher teacher_;
    std::function<CorrectionsWriter()> writer_;
    std::function<void()> written_;
};

}  // namespace auren
