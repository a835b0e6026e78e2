#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Language/SpokenCodeSpan.hpp"
#include "AurenCore/Text/TextOffsets.hpp"

// Lining up a language model's reply, in which code tokens stand between
// backticks, with the dictated text it was given: every literal piece of the
// reply must be found in the dictated text (any run of white space matching
// any run), and each code is placed over the stretch of dictated words it
// replaces.
namespace auren::SpokenCode {

// Whether a proposed stretch of the dictated text (a UTF-8 byte range) and a
// token pass the caller's test.
using Acceptance = std::function<bool(UTF8Range range, const std::string& token)>;

// The search gives up after this many candidate stretches, and checks the
// caller's stop token every `stopCheckInterval` of them.
inline constexpr std::size_t proposalStepBudget = 50000;
inline constexpr std::size_t stopCheckInterval = 256;
// A code replaces at most this many characters of dictated text.
inline constexpr std::size_t longestCodeStretch = 300;
// A reply holds at most this many pieces between backticks (20 codes).
inline constexpr std::size_t mostReplyPieces = 41;

// The proposals of a reply in reply order, or nothing when the reply does not
// fit the dictated text (a literal that differs, an unpaired backtick, more
// than 20 codes, a code that cannot be placed, the budget spent or `stop`
// requested). Among equally good placements (most accepted codes) the
// shortest stretches win, from the first code on.
std::optional<std::vector<Proposal>> proposals(std::string_view original, std::string_view reply,
                                               const Acceptance& accepted, std::stop_token stop = {});

// The byte offset just after `literal` matched in `text` from byte `from`, or
// nothing: white space in the literal matches a non-empty run of white space
// (line breaks included) in the text; every other character must be equal.
std::optional<std::size_t> consume(std::string_view literal, std::string_view text, std::size_t from);

}  // namespace auren::SpokenCode
