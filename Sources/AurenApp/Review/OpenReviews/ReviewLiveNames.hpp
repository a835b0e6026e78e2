#pragma once

namespace auren {

class ReviewWindow;

// The names a meeting's speakers were given while it recorded ("Name
// Speaker…" in the live view) taken up by its review: each speaker so named
// and no person yet is named again through the review's own naming, the one
// its speakers sidebar's name field runs, which links it to the known
// person of that name or adds them to People. Main thread only.
struct ReviewLiveNames {
    // One review operation a speaker (see LiveNamedSpeakers), through the
    // review's `perform`; nothing without a people store or while the
    // review cannot be changed.
    static void nameAgain(ReviewWindow& review);
};

}  // namespace auren
