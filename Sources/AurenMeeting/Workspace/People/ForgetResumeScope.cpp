/*
 * Decides from the typed arguments whether unfinished forgets come first: the first word must be a
 * listed command, and a dry run or a read-only pair then rules it out.
 */
#include "AurenMeeting/Workspace/People/ForgetResumeScope.hpp"

#include <algorithm>

namespace auren::ForgetResumeScope {

bool applies(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    if (std::find(commands.begin(), commands.end(), arguments[0]) == commands.end()) return false;
    const std::string second = arguments.size() > 1 ? arguments[1] : std::string();
    // The option counts at any position, but only for `session clean-audio`.
    if (arguments[0] == "session" && second == "clean-audio" &&
        std::find(arguments.begin(), arguments.end(), "--dry-run") != arguments.end()) {
        return false;
    }
    // A lone `session` has no second word to match a read-only pair, so it resumes.
    if (arguments.size() < 2) return true;
    return std::none_of(readOnly.begin(), readOnly.end(), [&](const auto& pair) {
        return pair.first == arguments[0] && pair.second == second;
    });
}

}  // namespace auren::ForgetResumeScope
