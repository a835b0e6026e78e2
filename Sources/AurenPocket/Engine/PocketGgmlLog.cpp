/*
 * Joins the pieces of text ggml hands over into whole lines and passes each one, formatted, to a
 * writer. Text without a newline waits in one pending buffer, under the level of the piece that
 * opened it, until a newline, a piece that is no continuation, a flush or the destructor sends it
 * on. One mutex guards buffer and level and stays held while the clock and the writer run, so
 * neither may call back into the same log.
 */
#include "AurenPocket/Engine/PocketGgmlLog.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

namespace {

constexpr int pocketGgmlLevelContinue = 5;

EngineLogLine::Level pocketGgmlLevel(int ggmlLevel) {
    switch (ggmlLevel) {
        case 1:
            return EngineLogLine::Level::debug;
        case 2:
            return EngineLogLine::Level::info;
        case 3:
            return EngineLogLine::Level::warn;
        case 4:
            return EngineLogLine::Level::error;
        default:
            return EngineLogLine::Level::notice;
    }
}

}  // namespace

PocketGgmlLog::PocketGgmlLog(Writer writer, Clock clock) : writer_(std::move(writer)), clock_(std::move(clock)) {}

PocketGgmlLog::~PocketGgmlLog() { flush(); }

void PocketGgmlLog::receive(int ggmlLevel, std::string_view text) {
    MutexLock lock(mutex_);
    // A piece that is no continuation opens a new line, so waiting text goes out first, while its
    // own level is still set.
    if (ggmlLevel != pocketGgmlLevelContinue) {
        flushLocked();
        level_ = pocketGgmlLevel(ggmlLevel);
    }
    // With "ab" pending, the piece "c\nd" writes "abc" and leaves "d" pending. A lone newline
    // still writes an empty message.
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            pending_.append(text);
            return;
        }
        pending_.append(text.substr(0, newline));
        writer_(EngineLogLine::format(clock_(), level_, "ggml", pending_));
        pending_.clear();
        text.remove_prefix(newline + 1);
    }
}

void PocketGgmlLog::flush() {
    MutexLock lock(mutex_);
    flushLocked();
}

void PocketGgmlLog::flushLocked() {
    if (pending_.empty()) return;
    writer_(EngineLogLine::format(clock_(), level_, "ggml", pending_));
    pending_.clear();
}

PocketGgmlLog::Writer PocketGgmlLog::standardError() {
    return [](const std::string& line) {
        std::size_t written = 0;
        while (written < line.size()) {
            const ssize_t result = ::write(2, line.data() + written, line.size() - written);
            if (result < 0 && errno == EINTR) continue;
            // Any other failure drops the rest of the line.
            if (result <= 0) return;
            written += static_cast<std::size_t>(result);
        }
    };
}

PocketGgmlLog::Clock PocketGgmlLog::wallClock() {
    return [] {
        const auto now = SystemEnv::host().wallNow();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        // 01:02:03.004 gives ((60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
        return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + milliseconds;
    };
}

}  // namespace auren
