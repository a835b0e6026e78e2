/*
 * Replays orders of suspensions, resumes and on/off switches against a DictationSessionPolicy and
 * checks what it answers. The longer orders are rows of a table: small builder functions make the
 * steps, and one loop applies them to a fresh policy per sequence, so no state passes from one row
 * to the next. The remaining tests call the policy directly, because they look at its
 * resumeRequested field, at equality between whole policies, or at whether setup may enable
 * dictation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenDictation/Controller/DictationSessionPolicy.hpp"

namespace auren {
namespace DictationSessionPolicyTests {

using Interruption = DictationSessionPolicy::Interruption;

// One step of a sequence: a suspension (with wasEnabled), a resume with its
// expected answer, or the user switching dictation off.
struct Step {
    enum class Kind { suspend, resume, disable } kind;
    Interruption interruption = Interruption::sleep;
    bool flag = false;  // wasEnabled, or the expected answer of resume
    // Compared with suspended() after every kind of step, so a disable step has to state it too.
    bool suspendedAfter = false;
};

struct Sequence {
    std::string name;
    std::vector<Step> steps;
};

Step suspendFor(Interruption interruption, bool wasEnabled) {
    return {Step::Kind::suspend, interruption, wasEnabled, true};
}
Step resumeFrom(Interruption interruption, bool answer, bool suspendedAfter) {
    return {Step::Kind::resume, interruption, answer, suspendedAfter};
}
// The interruption and the flag are fillers here: the loop reads neither for a disable step.
Step disable(bool suspendedAfter) { return {Step::Kind::disable, Interruption::sleep, false, suspendedAfter}; }

TEST(DictationSessionPolicy, SequencesOfSleepAndSessionChanges) {
    // In the second row the session goes inactive with dictation on, then sleep arrives with
    // wasEnabled false. That false must not erase the earlier true: ending sleep answers false
    // because the session is still inactive, and ending the inactivity answers true.
    const std::vector<Sequence> sequences{
        {"sleep and wake with dictation on",
         {suspendFor(Interruption::sleep, true), resumeFrom(Interruption::sleep, true, false),
          resumeFrom(Interruption::sleep, false, false)}},
        {"sleep while the session is inactive",
         {suspendFor(Interruption::inactiveSession, true), suspendFor(Interruption::sleep, false),
          resumeFrom(Interruption::sleep, false, true), resumeFrom(Interruption::inactiveSession, true, false)}},
        {"dictation off at sleep",
         {suspendFor(Interruption::sleep, false), resumeFrom(Interruption::sleep, false, false)}},
        {"switched off while suspended",
         {suspendFor(Interruption::sleep, true), disable(true), resumeFrom(Interruption::sleep, false, false)}},
        {"the same interruption twice",
         {suspendFor(Interruption::sleep, true), suspendFor(Interruption::sleep, false),
          resumeFrom(Interruption::sleep, true, false)}},
        {"the other interruption ends first",
         {suspendFor(Interruption::sleep, true), resumeFrom(Interruption::inactiveSession, false, true),
          resumeFrom(Interruption::sleep, true, false)}},
    };
    for (const auto& sequence : sequences) {
        DictationSessionPolicy policy;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            switch (step.kind) {
            case Step::Kind::suspend:
                policy.suspend(step.interruption, step.flag);
                break;
            case Step::Kind::resume:
                // The resume call is itself the step: it changes the policy as well as giving the
                // answer, so it must run exactly once here.
                EXPECT_EQ(policy.resume(step.interruption), step.flag) << sequence.name << ", step " << i;
                break;
            case Step::Kind::disable:
                policy.didDisable();
                break;
            }
            EXPECT_EQ(policy.suspended(), step.suspendedAfter) << sequence.name << ", step " << i;
        }
    }
}

TEST(DictationSessionPolicy, AResumeWithoutItsSuspensionChangesNothing) {
    DictationSessionPolicy policy;
    // Set by hand, so that a request exists while nothing is suspended. The unmatched resume must
    // neither answer true nor use the request up.
    policy.resumeRequested = true;
    EXPECT_FALSE(policy.resume(Interruption::sleep));
    EXPECT_TRUE(policy.resumeRequested);

    policy.suspend(Interruption::inactiveSession, false);
    // A full copy lets the comparison below catch a change in whatever state the policy's equality
    // covers.
    const DictationSessionPolicy before = policy;
    EXPECT_FALSE(policy.resume(Interruption::sleep));
    EXPECT_EQ(policy, before);
}

TEST(DictationSessionPolicy, SwitchingOnClearsTheResume) {
    DictationSessionPolicy policy;
    policy.suspend(Interruption::sleep, true);
    policy.didEnable();
    EXPECT_FALSE(policy.resume(Interruption::sleep));
    // Nothing of the sleep may remain, neither the suspension nor its request, so the policy
    // equals a new one.
    EXPECT_EQ(policy, DictationSessionPolicy{});
}

TEST(DictationSessionPolicy, SetupMayEnableOnlyWhenNothingInterrupts) {
    DictationSessionPolicy policy;
    for (const bool deferred : {false, true}) EXPECT_TRUE(policy.allowsSetupEnable(deferred));
    policy.suspend(Interruption::inactiveSession, false);
    for (const bool deferred : {false, true}) EXPECT_FALSE(policy.allowsSetupEnable(deferred));
    // The request comes with the second interruption this time. Ending the first one answers false
    // while sleep still holds, and the request is kept for the last resume.
    policy.suspend(Interruption::sleep, true);
    EXPECT_FALSE(policy.resume(Interruption::inactiveSession));
    for (const bool deferred : {false, true}) EXPECT_FALSE(policy.allowsSetupEnable(deferred));
    EXPECT_TRUE(policy.resume(Interruption::sleep));
    for (const bool deferred : {false, true}) EXPECT_TRUE(policy.allowsSetupEnable(deferred));
}

}  // namespace DictationSessionPolicyTests
}  // namespace auren
