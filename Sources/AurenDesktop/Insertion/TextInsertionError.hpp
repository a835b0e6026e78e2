/*
 * Carries the kind of a failed capture and its reason, made by one static function for each kind;
 * the constructor is private, so kind and reason are set together.
 */
#pragma once

#include <exception>
#include <string>

namespace auren {

// Why the focused text field cannot be captured for writing.
class TextInsertionError : public std::exception {
public:
    enum class Kind { permissionDenied, notWritable, unsupported, secureInput };

    static TextInsertionError permissionDenied(std::string reason) {
        return TextInsertionError(Kind::permissionDenied, std::move(reason));
    }
    static TextInsertionError notWritable(std::string reason) {
        return TextInsertionError(Kind::notWritable, std::move(reason));
    }
    static TextInsertionError unsupported(std::string reason) {
        return TextInsertionError(Kind::unsupported, std::move(reason));
    }
    // Takes no reason, unlike the others: the text is the same for every caller.
    static TextInsertionError secureInput() {
        return TextInsertionError(Kind::secureInput, "A password field or secure input is active.");
    }

    Kind kind() const noexcept { return kind_; }
    const std::string& reason() const noexcept { return reason_; }
    // Points into reason_, so it is valid only as long as this exception lives.
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    TextInsertionError(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    std::string reason_;
};

}  // namespace auren
