#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/ProcessLogSink.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// A log file that the process's log lines are appended to while it is bound
// (ProcessLogSink::Binding), but for debug lines (the libraries' chatter,
// which a system log keeps in memory only), one line each:
//   2024-03-05T14:07:09Z ca.tavaro.auren.app [recorder] notice: Session ... started recording (mic)
// The lines come redacted as on standard error (AUREN_LOG_PRIVATE=1 shows
// private arguments), and a line break inside a message is written as "\n",
// so that one line of the file is one logged line. Appended through the file
// layer: the file is made 0600, its folder 0700, and a link, a FIFO or a
// hard-linked file in its place is never written through. A line that cannot
// be appended is dropped; the next one is tried again.
class LogFile final : public ProcessLogSink {
public:
    // The wall clock of the lines' dates.
    using Clock = std::function<Date()>;

    // Makes the folder when missing and the file when there is none yet
    // (an existing file is appended to); their errors are thrown. An empty
    // `now` is `env`'s wall clock; the file steps are `env`'s, which must
    // outlive the log file.
    LogFile(std::filesystem::path url, Clock now, const SystemEnv& env);

    void write(const LogLine& line) noexcept override;

    const std::filesystem::path& url() const noexcept { return url_; }

    // The line written for `line` logged at `at`, with its line feed.
    static std::string text(const LogLine& line, Date at);

private:
    const std::filesystem::path url_;
    const std::reference_wrapper<const SystemEnv> env_;
    const Clock now_;
};

}  // namespace auren
