#pragma once

// Failing chosen steps of the file layer (AtomicFileInternal.hpp) in tests
// of the code that writes through it.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "Support/FileHooksEnv.hpp"

namespace auren::testsupport {

// Runs `operation` on this thread with the file layer's steps numbered in
// `failing` failing as with EIO (none when empty); the steps it reached, in
// order. The operation is given an environment that carries the fault plan
// (FileSteps::hooks) for it to pass on; the steps of work it hands to other
// threads with that environment count too.
template <class Operation>
std::vector<std::string> withFailingSteps(const std::set<int>& failing, Operation&& operation) {
    FaultPlan plan(failing);
    AtomicFile::Hooks hooks;
    hooks.faultPlan = &plan;
    {
        const SystemEnv env = envWithHooks(hooks);
        operation(env);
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
