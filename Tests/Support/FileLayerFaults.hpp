#pragma once

// Failing chosen steps of the file layer (AtomicFileInternal.hpp) in tests
// of the code that writes through it.

#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "Support/FileHooksEnv.hpp"

namespace auren::testsupport {

// Runs `operation` on this thread with the file layer's steps numbered in
// `failing` failing as with EIO (none when empty); the steps it reached, in
// order. An operation that takes a `const SystemEnv&` is given one that
// carries the fault plan (FileSteps::hooks) for it to pass on; the plan is
// bound on this thread as well, for the code that takes no environment yet.
// Work that carries the caller's hooks or environment to another thread
// counts too.
template <class Operation>
std::vector<std::string> withFailingSteps(const std::set<int>& failing, Operation&& operation) {
    FaultPlan plan(failing);
    AtomicFile::Hooks hooks;
    hooks.faultPlan = &plan;
    {
        const SystemEnv env = envWithHooks(hooks);
        const AtomicFile::HookScope scope(hooks);
        if constexpr (std::is_invocable_v<Operation&, const SystemEnv&>) {
            operation(env);
        } else {
            operation();
        }
    }
    return plan.steps();
}

// One step to fail: the first of its name after passing over `skip` of them.
struct FailingStep {
    std::string name;
    int skip = 0;
};

// The numbers of the steps that make each of `wanted` fail in turn, found by
// calling `run(failing)` (on a fresh fixture each time; it answers the steps
// it reached) with the ones before it failing, so that a step reached only
// after an earlier failure is found too; nothing when one is never reached.
template <class Run>
std::optional<std::set<int>> failingInTurn(const std::vector<FailingStep>& wanted, Run&& run) {
    std::set<int> failing;
    for (const auto& step : wanted) {
        const std::vector<std::string> steps = run(failing);
        int skip = step.skip;
        int found = -1;
        for (std::size_t i = 0; i < steps.size() && found < 0; ++i) {
            if (steps[i] != step.name || failing.count(static_cast<int>(i)) > 0) continue;
            if (skip-- == 0) found = static_cast<int>(i);
        }
        if (found < 0) return std::nullopt;
        failing.insert(found);
    }
    return failing;
}

}  // namespace auren::testsupport
