#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string_view>

#include "AurenMeeting/Live/Launch/BackgroundJobCommand.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobHandle.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"

namespace auren {

// What starts a background job's tool command. The outcome's type is the
// job kind's affair: the runner gets its decoding (run off the main
// executor, on the command's standard output) and hands the completion the
// decoded outcome as it came, once, on the main executor.
class BackgroundJobRunner {
public:
    using Decode = std::function<std::any(std::string_view bytes)>;
    using Completion = std::function<void(CommandResult<std::any>)>;

    virtual ~BackgroundJobRunner() = default;

    // Starts `command`; throws, with no completion to follow, when it cannot
    // be started.
    virtual std::shared_ptr<BackgroundJobHandle> startJob(const BackgroundJobCommand& command, Decode decode,
                                                          Completion completion) = 0;

protected:
    BackgroundJobRunner() = default;
    BackgroundJobRunner(const BackgroundJobRunner&) = default;
    BackgroundJobRunner(BackgroundJobRunner&&) = default;
    BackgroundJobRunner& operator=(const BackgroundJobRunner&) = default;
    BackgroundJobRunner& operator=(BackgroundJobRunner&&) = default;
};

}  // namespace auren
