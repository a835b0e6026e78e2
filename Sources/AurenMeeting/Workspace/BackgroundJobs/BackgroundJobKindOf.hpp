#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobKind.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"

namespace auren {

// A job kind whose tool command prints an `Outcome` as JSON (ISO 8601
// dates). A kind names itself, picks its jobs, says when to retry and what a
// command's exit means in `ended`, with the result in its own type; the
// other members have their defaults in BackgroundJobKind.
template <class Outcome>
class BackgroundJobKindOf : public BackgroundJobKind {
public:
    // When the tool command exited: `result.outcome` is the decoded output,
    // none when there was none or it did not decode (whatever the exit
    // status); `preempted` when the coordinator stopped the job itself.
    virtual BackgroundJobEnd ended(const std::string& sessionID, const CommandResult<Outcome>& result,
                                   bool preempted) = 0;

    std::shared_ptr<BackgroundJobHandle> start(BackgroundJobRunner& runner, const BackgroundJobCommand& command,
                                               BackgroundJobRunner::Completion completion) final {
        return runner.startJob(
            command,
            [decode = CommandRunner::json<Outcome>()](std::string_view bytes) { return std::any(decode(bytes)); },
            std::move(completion));
    }

    BackgroundJobEnd endOf(const std::string& sessionID, const CommandResult<std::any>& result,
                           bool preempted) final {
        return ended(sessionID, typed(result), preempted);
    }

private:
    // The result with its outcome in this kind's type (none when it holds
    // another).
    static CommandResult<Outcome> typed(const CommandResult<std::any>& result) {
        CommandResult<Outcome> typed{result.code, std::nullopt, result.errors, result.lastErrorLine};
        if (result.outcome) {
            if (const auto* outcome = std::any_cast<Outcome>(&*result.outcome)) typed.outcome = *outcome;
        }
        return typed;
    }
};

}  // namespace auren
