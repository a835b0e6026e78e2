#pragma once

#include <string>
#include <string_view>

namespace auren::AtomicFile {

// The name of the hidden temporary file a replacing or staged write fills
// before it renames it over its target: "." + a new UUID's upper-case text +
// ".tmp" ("<36 characters>" between the two).
std::string newTemporaryFileName();

// Whether `name` is exactly such a name: a leading ".", a UUID in its
// canonical upper-case 8-4-4-4-12 form and ".tmp", nothing before, between or
// after. Every other name (a user's ".notes.tmp", a lower-case UUID, a second
// extension) is someone else's file and is never taken for a leftover.
bool isTemporaryFileName(std::string_view name) noexcept;

}  // namespace auren::AtomicFile
