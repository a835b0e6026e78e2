#pragma once

namespace auren {

// When a session writer flushes its event journal to stable storage. Every
// append reaches the file at once either way.
//   everyEvent: each append is flushed before it returns.
//   interval(seconds): an append is flushed before it returns only when the
//     last flush is at least one interval ago or its kind must never be lost;
//     otherwise a timer flushes the journal one interval after the last flush.
struct JournalSync {
    enum class Kind { interval, everyEvent };

    Kind kind = Kind::everyEvent;
    double seconds = 0;  // of an interval

    static JournalSync everyEvent() { return {Kind::everyEvent, 0}; }
    static JournalSync interval(double seconds) { return {Kind::interval, seconds}; }

    bool isInterval() const noexcept { return kind == Kind::interval; }

    bool operator==(const JournalSync& other) const noexcept {
        return kind == other.kind && (kind == Kind::everyEvent || seconds == other.seconds);
    }
};

}  // namespace auren
