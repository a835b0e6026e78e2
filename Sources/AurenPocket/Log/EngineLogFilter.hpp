#pragma once

#include <memory>
#include <string_view>
#include <thread>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenPocket/Log/EngineLogSystem.hpp"

namespace auren {

// Keeps the natural-voice engine's debug, info and notice lines out of a
// descriptor (standard error in the tool) and lets every other byte through
// unchanged: the descriptor is pointed at a pipe whose reader thread copies
// it line by line to the descriptor's previous target.
class EngineLogFilter {
public:
    // The engine's log name; its lines read
    // "[hh:mm:ss.mmm] [LEVEL] [<log name>.<category>] message".
    static constexpr std::string_view engineLogName = "pocket";
    // What follows the level in each engine line: "] [" + log name + ".".
    static constexpr std::string_view engineTag = "] [pocket.";
    static constexpr std::size_t readSize = 16384;

    // A running filter on the descriptor, or none when the redirection
    // cannot be set up (the descriptor is then as it was).
    static std::unique_ptr<EngineLogFilter> install(int descriptor,
                                                    EngineLogSystem system = EngineLogSystem::live());

    // True for an engine line at debug, info or notice level, judged by the
    // first engine tag in it.
    static bool isQuiet(std::string_view line);

    // Restores the descriptor, waits until every line written before is
    // passed on, and closes the duplicate. Only the first call does anything.
    void finish();

    ~EngineLogFilter();
    EngineLogFilter(const EngineLogFilter&) = delete;
    EngineLogFilter& operator=(const EngineLogFilter&) = delete;

private:
    EngineLogFilter(int descriptor, int original, EngineLogSystem system);
    static void copyLines(const EngineLogSystem& system, int from, int to);
    static void emitLine(const EngineLogSystem& system, std::string_view line, int to);

    int descriptor_;
    int original_;
    EngineLogSystem system_;
    Mutex mutex_;
    bool finished_ AUREN_GUARDED_BY(mutex_) = false;
    std::thread reader_;
};

}  // namespace auren
