/*
 * Gives GoogleTest a readable form of a Removal for the message of a failed expectation.
 * GoogleTest finds PrintTo by argument-dependent lookup, so the function has to stay in the
 * namespace that declares Removal.
 */
#pragma once

#include <ostream>
#include <variant>

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenSynthesis/Publishing/VerifiedRemoval.hpp"

namespace auren::ExclusivePublisher {

// A removal as its case and payload, in a failed expectation's message.
inline void PrintTo(const Removal& removal, std::ostream* out) {
    // There is no catch-all handler, so a case added to the variant stops compiling here until it
    // gets its own text. An empty keptAt prints as "none", as in "notMatching(keptAt: none)".
    std::visit(Overloaded{
                   [&](const Removal::NotMatching& value) {
                       *out << "notMatching(keptAt: " << value.keptAt.value_or("none") << ")";
                   },
                   [&](const Removal::Failed& value) {
                       *out << "failed(" << value.reason << ", keptAt: " << value.keptAt.value_or("none") << ")";
                   },
                   [&](const Removal::Removed&) { *out << "removed"; },
                   [&](const Removal::Absent&) { *out << "absent"; },
               },
               removal.outcome);
}

}  // namespace auren::ExclusivePublisher
