#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenSpeakers/Projection/ProjectionState.hpp"

// The fingerprint saved with every speaker edit (`expected` in
// speakers/edits.jsonl): a canonical text of exactly the labels the action
// reads or changes, "fp1:" in front, hashed when long. Stored in every
// meeting's journal and compared on every replay, so the text must never
// change: one character of drift makes every saved edit stale.
namespace auren::ProjectionFingerprint {

// Long forms of at most this many code points are kept as they are.
inline constexpr std::size_t longestKept = 256;

// "fp1:" and the canonical text of the action on `state`; nothing for a revert.
std::optional<std::string> longForm(const ProjectionState& state, const SpeakerEditAction& action);

// The long form itself when it has at most 256 code points, else
// "fp1:sha256:" and the SHA-256 of its UTF-8 bytes in lower-case hex.
std::string compact(std::string_view longForm);

// The number of code points of UTF-8 text (an ill-formed sequence counts as
// the one replacement character it reads as).
std::size_t scalarCount(std::string_view text);

}  // namespace auren::ProjectionFingerprint
