#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewCommandMessage.hpp"

namespace auren {

class ReviewSession;

// The toolbar's relabelling of a review through the tool: Label Again, Find
// More Speakers and the microphone's speakers queued as one relabel
// operation, and that operation's run of the tool with its output files and
// the sentence it leaves. Keeps no state of its own: made by its review and
// reached through it (ReviewSession::relabelling). On the review's main
// executor.
class ReviewRelabelling {
public:
    explicit ReviewRelabelling(ReviewSession& session) : session_(session) {}
    ReviewRelabelling(const ReviewRelabelling&) = delete;
    ReviewRelabelling& operator=(const ReviewRelabelling&) = delete;

    // ---- The commands (ReviewRelabelling.cpp) ---------------------------

    // Label Again, Find More Speakers and the microphone's speakers: the edit
    // guard, the command's own refusal, then relabel with the arguments of
    // ReviewRelabelArguments.
    Task<void> labelAgain();
    Task<void> findMoreSpeakers();
    Task<void> labelMicrophoneSpeakers();
    // Stops a running voice pass (kept as the stopped pass for the engine to
    // await) and drops the voices, then queues one relabel operation and
    // awaits it.
    Task<void> relabel(std::vector<std::string> arguments);

    // ---- The tool's run (ReviewRelabellingRun.cpp) -----------------------

    // The largest standard output of the tool read for its message
    // (ReviewCommandMessage's).
    static constexpr std::int64_t commandMessageLimit = ReviewCommandMessage::limit;
    // Labels the speakers again by running the tool with `arguments` through
    // the maintenance launcher (unavailable "Speakers cannot be labelled from
    // here." without one, nothing else done): after a stopped voice pass has
    // ended, onRelabelChange(true), the tool's output and errors in two
    // "auren-command-" files of the private temporary folder, its exit
    // awaited; then the labels reread and adopted as changed outside (held
    // read-only when they do not reread), both files removed on every path
    // and onRelabelChange(false). Status 0 returns (exports counted as
    // written); 3 throws incomplete with the tool's message or "The speakers
    // were not labelled again."; any other unavailable with the message or
    // "Murmel could not label the speakers again (code <status>)." (a pending
    // export rewrite restarted). The launcher's error is thrown unchanged.
    Task<void> runRelabel(std::vector<std::string> arguments);

private:
    ReviewSession& session_;
};

}  // namespace auren
