#include "AurenCLI/Console/Console.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "AurenCLI/Console/ClockText.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::Console {

namespace {

Mutex& consoleLock() {
    static Mutex lock;
    return lock;
}

// 0 until a write to standard output fails, then its error number. Like the
// lock, this is the state of the process's standard output itself.
std::atomic<int>& outputError() {
    static std::atomic<int> error{0};
    return error;
}

// SIGPIPE from a write to a closed pipe goes to the writing thread: with it
// blocked here, the write fails with EPIPE instead of ending the process, and
// a SIGPIPE left pending by this write is taken back before unblocking.
class BrokenPipeGuard {
public:
    BrokenPipeGuard() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~BrokenPipeGuard() {
        if (brokePipe_ && !wasPending_) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipeOnly_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    void noteBrokenPipe() { brokePipe_ = true; }

private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool wasPending_ = false;
    bool brokePipe_ = false;
};

}  // namespace

void write(std::string_view text, Stream stream) {
    const bool output = stream == Stream::output;
    const int fd = output ? STDOUT_FILENO : STDERR_FILENO;
    MutexLock lock(consoleLock());
    if (output && outputError().load() != 0) return;
    BrokenPipeGuard guard;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EPIPE) guard.noteBrokenPipe();
        if (count <= 0) {
            if (output) outputError().store(count < 0 ? errno : EIO);
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

std::optional<int> outputFailure() {
    const int error = outputError().load();
    if (error == 0) return std::nullopt;
    return error;
}

void out(std::string_view line) {
    std::string text(line);
    text += '\n';
    write(text, Stream::output);
}

void err(std::string_view line) {
    std::string text(line);
    text += '\n';
    write(text, Stream::error);
}

void json(const nlohmann::json& value) {
    std::string text = AurenJSON::encode(value, true);
    text += '\n';
    write(text, Stream::output);
}

std::string segmentLine(const TranscriptSegment& segment, const std::optional<std::string>& track) {
    std::string line = "[" + clockText(segment.start, 2);
    if (const auto& shown = track ? track : segment.track) {
        line += ' ';
        line += *shown;
    }
    line += "] ";
    line += Unicode::trimmedWhitespace(segment.text);
    return line;
}

void segment(const TranscriptSegment& segment, const std::optional<std::string>& track) {
    out(segmentLine(segment, track));
}

}  // namespace auren::Console
