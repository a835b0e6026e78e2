#pragma once

#include <string>

namespace auren {

// What became of a text meant for another application: written (`inserted`
// into a field, `typed` as keys), or not, with the reason shown to the user.
struct InsertionOutcome {
    enum class Kind { needsCopy, targetChanged, unverified, inserted, typed };

    Kind kind = Kind::needsCopy;
    std::string reason;

    static InsertionOutcome needsCopy(std::string reason) { return {Kind::needsCopy, std::move(reason)}; }
    static InsertionOutcome targetChanged(std::string reason) { return {Kind::targetChanged, std::move(reason)}; }
    static InsertionOutcome unverified(std::string reason) { return {Kind::unverified, std::move(reason)}; }
    static InsertionOutcome inserted() { return {Kind::inserted, {}}; }
    static InsertionOutcome typed() { return {Kind::typed, {}}; }

    // Only `inserted` and `typed` count as written.
    bool written() const noexcept { return kind == Kind::inserted || kind == Kind::typed; }

    bool operator==(const InsertionOutcome&) const = default;
};

}  // namespace auren
