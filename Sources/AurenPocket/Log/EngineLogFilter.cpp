#include "AurenPocket/Log/EngineLogFilter.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

std::unique_ptr<EngineLogFilter> EngineLogFilter::install(int descriptor, EngineLogSystem system) {
    int ends[2] = {-1, -1};
    if (system.pipe(ends) != 0) return nullptr;
    const int original = system.duplicate(descriptor);
    if (original < 0) {
        system.close(ends[0]);
        system.close(ends[1]);
        return nullptr;
    }
    if (system.redirect(ends[1], descriptor) < 0) {
        system.close(ends[0]);
        system.close(ends[1]);
        system.close(original);
        return nullptr;
    }
    // The filtered descriptor is now the only one on the pipe's write end.
    system.close(ends[1]);
    std::unique_ptr<EngineLogFilter> filter(new EngineLogFilter(descriptor, original, std::move(system)));
    const int readEnd = ends[0];
    try {
        filter->reader_ = std::thread([reader = filter->system_, readEnd, original] {
            copyLines(reader, readEnd, original);
            reader.close(readEnd);
        });
    } catch (const std::system_error&) {
        // No reader: put the descriptor back as it was.
        filter->finish();
        filter->system_.close(readEnd);
        return nullptr;
    }
    return filter;
}

EngineLogFilter::EngineLogFilter(int descriptor, int original, EngineLogSystem system)
    : descriptor_(descriptor), original_(original), system_(std::move(system)) {}

EngineLogFilter::~EngineLogFilter() { finish(); }

bool EngineLogFilter::isQuiet(std::string_view line) {
    const std::size_t tag = line.find(engineTag);
    if (tag == std::string_view::npos) return false;
    const std::string_view before = line.substr(0, tag);
    return before.ends_with("[DEBUG") || before.ends_with("[INFO") || before.ends_with("[NOTICE");
}

void EngineLogFilter::finish() {
    {
        MutexLock lock(mutex_);
        if (finished_) return;
        finished_ = true;
    }
    // Dropping the last reference to the write end lets the reader meet the
    // end of the pipe after the bytes already in it.
    system_.redirect(original_, descriptor_);
    if (reader_.joinable()) reader_.join();
    system_.close(original_);
}

void EngineLogFilter::copyLines(const EngineLogSystem& system, int from, int to) {
    std::vector<char> buffer(readSize);
    std::string pending;
    for (;;) {
        const ssize_t count = system.read(from, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(count));
        std::size_t start = 0;
        for (std::size_t newline = pending.find('\n'); newline != std::string::npos;
             newline = pending.find('\n', start)) {
            emitLine(system, std::string_view(pending).substr(start, newline + 1 - start), to);
            start = newline + 1;
        }
        pending.erase(0, start);
    }
    if (!pending.empty()) emitLine(system, pending, to);
}

void EngineLogFilter::emitLine(const EngineLogSystem& system, std::string_view line, int to) {
    // The test reads bytes as they are: the tag and levels are ASCII, so
    // invalid UTF-8 elsewhere in the line cannot change the verdict.
    if (isQuiet(line)) return;
    while (!line.empty()) {
        const ssize_t written = system.write(to, line.data(), line.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace auren
