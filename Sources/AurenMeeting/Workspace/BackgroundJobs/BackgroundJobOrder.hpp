#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobPriority.hpp"

// The rule that chooses which of the job kinds' picks starts.
namespace auren::BackgroundJobOrder {

// What may keep a pick from starting.
struct Situation {
    bool blocked = false;          // nothing may start now (a meeting is busy, the job lock is held)
    bool askedForWaiting = false;  // some kind has asked-for work waiting
    bool askedForFinding = false;  // some kind is still searching for asked-for work
    bool catchUpPending = false;   // some kind is still searching for catch-up work

    bool operator==(const Situation&) const = default;
};

// The index of the pick to start, given the picks' priorities in the kinds'
// order; none when nothing may start. Only the most urgent pick is ever
// considered (the earliest among equals): asked-for work starts unless the
// situation is blocked, catch-up work only while no asked-for work waits or
// is being searched for, automatic work only while no asked-for or catch-up
// work is being searched for.
std::optional<std::size_t> next(const std::vector<BackgroundJobPriority>& priorities, const Situation& situation);

// True when only catch-up work keeps the pick at `index` from starting: it
// is the earliest automatic pick, the situation is not blocked, no asked-for
// work waits, is picked or is searched for, and catch-up work is picked or
// still searched for.
bool heldByCatchUp(const std::vector<BackgroundJobPriority>& priorities, const Situation& situation,
                   std::size_t index);

}  // namespace auren::BackgroundJobOrder
