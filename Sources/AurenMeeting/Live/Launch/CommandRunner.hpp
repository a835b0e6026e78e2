#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobCommand.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobRunner.hpp"
#include "AurenMeeting/Live/Launch/CommandHandle.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Live/Launch/TemporaryArtifact.hpp"

namespace auren {

// The one way the app runs a tool command whose result it needs: the child's
// standard output (and, when asked, its standard error) go to temporary
// files in `folder`; when the child has exited, the files are read back off
// the main executor (the output decoded, at most 64 KiB of errors and their
// last line kept), removed, and the result handed to the main executor.
// Callback style: `start`, whose handle can stop the child. Awaitable style:
// `run`, where cancelling the awaiting task stops the child. No time limit.
// Entry points and completions run on the main executor. The files are read
// through the file steps of the runner's environment. The background jobs'
// runner.
class CommandRunner final : public BackgroundJobRunner {
public:
    static constexpr std::int64_t maxErrorBytes = 65'536;

    template <class T>
    using Decode = std::function<T(std::string_view bytes)>;
    template <class T>
    using Completion = std::function<void(CommandResult<T>)>;

    // `env` must outlive the runner and the runs it starts.
    CommandRunner(std::shared_ptr<MaintenanceLauncher> launcher, std::filesystem::path folder, const SystemEnv& env)
        : launcher_(std::move(launcher)), folder_(std::move(folder)), env_(env) {}

    // The folder the output files go to.
    const std::filesystem::path& folder() const noexcept { return folder_; }

    // The JSON decoding of the typed forms (ISO 8601 dates).
    template <class T>
    static Decode<T> json() {
        return [](std::string_view bytes) { return AurenJSON::decode<T>(bytes); };
    }

    // Runs the tool with `arguments`, standard output to a file of kind
    // `output`, standard error to a file of kind `errors` or discarded.
    // Throws the spawn's error (and leaves no file).
    template <class T>
    std::shared_ptr<CommandHandle> start(const std::vector<std::string>& arguments, const std::string& output,
                                         const std::optional<std::string>& errors, std::int64_t maxOutputBytes,
                                         Decode<T> decode, Completion<T> completion) const {
        auto handle = std::make_shared<CommandHandle>();
        launchCommand(arguments, output, errors, handle,
                      [main = launcher_->main(), maxOutputBytes, decode = std::move(decode),
                       completion = std::move(completion), env = env_](std::int32_t code, const Files& files) {
                          launch(main, deliver<T>(code, files, maxOutputBytes, decode, completion, env));
                      });
        return handle;
    }
    template <class T>
    std::shared_ptr<CommandHandle> start(const std::vector<std::string>& arguments, const std::string& output,
                                         const std::optional<std::string>& errors, std::int64_t maxOutputBytes,
                                         Completion<T> completion) const {
        return start<T>(arguments, output, errors, maxOutputBytes, json<T>(), std::move(completion));
    }

    // The background-job coordinator's way in: the command's fields passed on.
    template <class T>
    std::shared_ptr<CommandHandle> startJob(const BackgroundJobCommand& command, Completion<T> completion) const {
        return start<T>(command.arguments, command.output, command.errors, command.maxOutputBytes,
                        std::move(completion));
    }
    // The same for an outcome the job kind decodes: its handle is a
    // CommandHandle.
    std::shared_ptr<BackgroundJobHandle> startJob(const BackgroundJobCommand& command, BackgroundJobRunner::Decode decode,
                                                  BackgroundJobRunner::Completion completion) override {
        return start<std::any>(command.arguments, command.output, command.errors, command.maxOutputBytes,
                               std::move(decode), std::move(completion));
    }

    // The awaitable form: throws CancellationError without spawning when the
    // awaiting task is already cancelled, or the spawn's error. A later
    // cancellation sends the child SIGTERM (as soon as its pid is known) and
    // still yields the stopped child's result.
    template <class T>
    Task<CommandResult<T>> run(std::vector<std::string> arguments, std::string output,
                               std::optional<std::string> errors, std::int64_t maxOutputBytes, Decode<T> decode) const {
        return runCommand<T>(*this, std::move(arguments), std::move(output), std::move(errors), maxOutputBytes,
                             std::move(decode));
    }
    template <class T>
    Task<CommandResult<T>> run(std::vector<std::string> arguments, std::string output,
                               std::optional<std::string> errors, std::int64_t maxOutputBytes) const {
        return run<T>(std::move(arguments), std::move(output), std::move(errors), maxOutputBytes, json<T>());
    }

    // The two files of one run.
    struct Files {
        TemporaryArtifact output;
        std::optional<TemporaryArtifact> errors;
    };

    // Reads a finished run's files (off the main executor) through the file
    // steps of `env`, removes them and makes the result; an output that is
    // missing, unreadable, over the cap or does not decode gives no outcome.
    template <class T>
    static CommandResult<T> collect(std::int32_t code, const Files& files, std::int64_t maxOutputBytes,
                                    const Decode<T>& decode, const SystemEnv& env) {
        Collected collected = collectFiles(files, maxOutputBytes, env);
        CommandResult<T> result{code, std::nullopt, std::move(collected.errors), std::move(collected.lastErrorLine)};
        if (collected.output) {
            try {
                result.outcome.emplace(decode(*collected.output));
            } catch (...) {
                // An output that does not decode is no outcome.
            }
        }
        return result;
    }

private:
    struct Collected {
        std::optional<std::string> output;
        std::string errors;
        std::optional<std::string> lastErrorLine;
    };

    // Chooses the files, spawns the tool through the launcher and stores the
    // pid in `handle`; `exited` gets the exit status and the files on the
    // main executor, after the handle knows the child was reaped. A failed spawn removes
    // both files and throws.
    Files launchCommand(const std::vector<std::string>& arguments, const std::string& output,
                        const std::optional<std::string>& errors, const std::shared_ptr<CommandHandle>& handle,
                        std::function<void(std::int32_t code, const Files& files)> exited) const;

    static Collected collectFiles(const Files& files, std::int64_t maxOutputBytes, const SystemEnv& env);

    template <class T>
    static Task<void> deliver(std::int32_t code, Files files, std::int64_t maxOutputBytes, Decode<T> decode,
                              Completion<T> completion, std::reference_wrapper<const SystemEnv> env) {
        // Made before it is awaited: GCC 12 destroys a lambda inside a
        // co_await expression twice.
        auto collecting = offload([code, files, maxOutputBytes, decode, env](std::stop_token) {
            return collect<T>(code, files, maxOutputBytes, decode, env);
        });
        CommandResult<T> result = co_await std::move(collecting);
        if (completion) completion(std::move(result));
    }

    template <class T>
    static Task<CommandResult<T>> runCommand(CommandRunner runner, std::vector<std::string> arguments,
                                             std::string output, std::optional<std::string> errors,
                                             std::int64_t maxOutputBytes, Decode<T> decode) {
        const std::stop_token token = co_await currentToken();
        if (token.stop_requested()) throw CancellationError();
        auto handle = std::make_shared<CommandHandle>();
        auto made = makePending<std::int32_t>();
        const std::stop_callback onCancel(token, [handle] { handle->terminate(); });
        const Files files = runner.launchCommand(arguments, output, errors, handle,
                                                 [resolver = std::move(made.first)](std::int32_t code, const Files&) {
                                                     resolver.resolve(code);
                                                 });
        const std::int32_t code = co_await std::move(made.second);
        auto collecting = offload([code, files, maxOutputBytes, decode, env = runner.env_](std::stop_token) {
            return collect<T>(code, files, maxOutputBytes, decode, env);
        });
        co_return co_await std::move(collecting);
    }

    std::shared_ptr<MaintenanceLauncher> launcher_;
    std::filesystem::path folder_;
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
