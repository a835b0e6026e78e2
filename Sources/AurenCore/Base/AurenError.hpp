#pragma once

#include <exception>
#include <string>

namespace auren {

// The one error of the shared modules. It carries exactly one thing: the
// complete sentence shown to the user, which is also its description.
class AurenError : public std::exception {
public:
    enum class Kind { invalidInput, unavailable, permissionDenied, incomplete, io };

    static AurenError invalidInput(std::string message);
    static AurenError unavailable(std::string message);
    static AurenError permissionDenied(std::string message);
    static AurenError incomplete(std::string message);
    static AurenError io(std::string message);
    // An error of `kind` with another sentence (an error re-worded).
    static AurenError ofKind(Kind kind, std::string message);

    Kind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The stable word for a kind ("invalidInput", ...), used as a log category.
    static const char* caseName(Kind kind) noexcept;

    bool operator==(const AurenError& other) const noexcept {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    AurenError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

}  // namespace auren
