/*
 * Checks from the typed arguments alone which commands must first finish forget requests that are
 * still pending. One table of argument lists goes through ForgetResumeScope::applies, without a
 * people store or a meeting behind it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Workspace/People/ForgetResumeScope.hpp"

namespace auren {
namespace ForgetResumeScopeTests {

struct ScopeCase {
    std::vector<std::string> arguments;
    bool resumes;
};

TEST(ForgetResumeScope, OnlyPeopleSpeakersAndSessionCommandsThatMayChangeThemResumeFirst) {
    // The first argument decides and its case counts: "Session" and a leading "--help" give false
    // although a matching word follows or is nearly there. After clean-audio, "--dry-run" turns
    // the resume off in either position; after list it changes nothing.
    const std::vector<ScopeCase> cases{
        {{}, false},
        {{"session", "echo-label-stats", "a.auren", "b.auren"}, false},
        {{"session", "echo-analyze", "x"}, true},
        {{"session", "clean-audio", "x", "--dry-run"}, false},
        {{"session", "clean-audio", "--dry-run", "x"}, false},
        {{"session", "clean-audio", "x"}, true},
        {{"session", "list", "--dry-run"}, true},
        {{"session"}, true},
        {{"people", "list"}, true},
        {{"people"}, true},
        {{"speakers", "rename", "S1", "Ann"}, true},
        {{"record", "--people"}, false},
        {{"transcribe", "people"}, false},
        {{"--help", "people", "list"}, false},
        {{"Session", "list"}, false},
    };
    for (const auto& scopeCase : cases) {
        // Joined so that a failing row shows its command line.
        std::string typed;
        for (const auto& argument : scopeCase.arguments) typed += argument + " ";
        EXPECT_EQ(ForgetResumeScope::applies(scopeCase.arguments), scopeCase.resumes) << typed;
    }
}

}  // namespace ForgetResumeScopeTests
}  // namespace auren
