#pragma once

#include <optional>
#include <variant>

namespace auren {

// What the end of a job, or of an attempt to start one, means for the
// schedule. Two ends are equal when their cases are, and two waits when
// their seconds are.
struct BackgroundJobEnd {
    // Try this meeting again no earlier than `seconds` from now; its count of
    // failed attempts stays as it is.
    struct Wait {
        double seconds = 0;
        bool operator==(const Wait&) const = default;
    };
    // Done: the meeting's delay entry of this kind is dropped.
    struct Finished {
        bool operator==(const Finished&) const = default;
    };
    // Stopped by the coordinator or the app; nothing is recorded.
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    // Failed for this meeting: retried after the kind's back-off for one more
    // failed attempt.
    struct RetryMeeting {
        bool operator==(const RetryMeeting&) const = default;
    };
    // Failed in a way that concerns the whole kind, which then asks for no
    // work for a while.
    struct RetryAll {
        bool operator==(const RetryAll&) const = default;
    };

    std::variant<Wait, Finished, Stopped, RetryMeeting, RetryAll> value;

    static BackgroundJobEnd wait(double seconds) { return {Wait{seconds}}; }
    static BackgroundJobEnd finished() { return {Finished{}}; }
    static BackgroundJobEnd stopped() { return {Stopped{}}; }
    static BackgroundJobEnd retryMeeting() { return {RetryMeeting{}}; }
    static BackgroundJobEnd retryAll() { return {RetryAll{}}; }

    template <class Case>
    bool is() const noexcept {
        return std::holds_alternative<Case>(value);
    }
    // The seconds of a wait; none for the other ends.
    std::optional<double> waitSeconds() const noexcept {
        if (const auto* wait = std::get_if<Wait>(&value)) return wait->seconds;
        return std::nullopt;
    }

    bool operator==(const BackgroundJobEnd&) const = default;
};

}  // namespace auren
