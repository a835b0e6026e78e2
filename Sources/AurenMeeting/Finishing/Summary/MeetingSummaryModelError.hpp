#pragma once

#include <exception>

namespace auren {

// A summary model's own conditions, thrown by its functions: the request did
// not fit the model's context, the model declined to answer, or the model
// cannot take a request now. The summariser handles every one of them; none
// leaves a run.
class MeetingSummaryModelError : public std::exception {
public:
    enum class Kind { contextExceeded, refused, busy };

    static MeetingSummaryModelError contextExceeded() { return MeetingSummaryModelError(Kind::contextExceeded); }
    static MeetingSummaryModelError refused() { return MeetingSummaryModelError(Kind::refused); }
    static MeetingSummaryModelError busy() { return MeetingSummaryModelError(Kind::busy); }

    Kind kind() const noexcept { return kind_; }

    const char* what() const noexcept override {
        switch (kind_) {
            case Kind::contextExceeded: return "The request did not fit the model's context.";
            case Kind::refused: return "The model declined to answer.";
            case Kind::busy: return "The model is busy.";
        }
        return "The model failed.";
    }

    bool operator==(const MeetingSummaryModelError& other) const noexcept { return kind_ == other.kind_; }

private:
    explicit MeetingSummaryModelError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

}  // namespace auren
