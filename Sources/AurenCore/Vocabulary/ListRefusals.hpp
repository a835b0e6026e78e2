#pragma once

// What the user's capped lists (the word list, the pronunciations) answer
// when they refuse a new text: nothing is left of it once collapsed, it is
// longer than an entry may be, or the list already holds all it may.
namespace auren::ListRefusals {

struct Empty { bool operator==(const Empty&) const = default; };
struct TooLong { bool operator==(const TooLong&) const = default; };
struct Full { bool operator==(const Full&) const = default; };

}  // namespace auren::ListRefusals
