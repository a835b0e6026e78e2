/*
 * Finishes forget and merge requests still pending in the people store, and deletes old temporary
 * folders of voice renders. The two functions are independent: the first works through the journal
 * and compacts it only when every request succeeded, the second goes by folder name, type and age
 * alone.
 */
#include "AurenMeeting/People/ForgetResume.hpp"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ClosedEnum.hpp"
#include "AurenMeeting/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/People/PeopleManagement.hpp"
#include "AurenMeeting/People/VoiceForgetting.hpp"
#include "AurenMeeting/People/VoiceProfileService.hpp"

namespace auren::VoiceProfileService {

namespace {

// Younger folders are left alone, as a run that is still going may be using them.
constexpr std::chrono::seconds staleVoiceRenderAge{6 * 60 * 60};

std::string resumedKindText(const ForgetRecord& request) {
    return request.kind ? std::string(rawValue(*request.kind)) : std::string("?");
}

}  // namespace

void resumePendingForgets(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot) {
    // Tests all records, not just the pending ones: a journal whose requests are all finished
    // passes on to the compaction below.
    if (store.forgetRecords().empty()) return;
    const std::vector<ForgetRecord> pending = store.pendingForgets();
    int failures = 0;
    for (const auto& request : pending) {
        try {
            // A request without a kind is not a merge and goes to `perform`.
            if (request.kind == ForgetRecord::Kind::merge) {
                retargetMeetings(request, store, sessionsRoot);
            } else {
                (void)perform(request, store, sessionsRoot);
            }
            log().notice("Finished a pending forget (%{public}s)", {resumedKindText(request)});
        } catch (...) {
            // Every exception is only counted, of whatever type, so that the remaining requests
            // still get their turn.
            ++failures;
            log().error("A pending forget is still unfinished: %{public}s",
                        {ProcessSpawner::logCategory(std::current_exception())});
        }
    }
    if (failures > 0) {
        // Thrown before the compaction, so the journal keeps what the next attempt needs.
        throw AurenError::incomplete("An earlier request to forget voices is not finished yet; Murmel retries it next time.");
    }
    store.compactForgetJournal();
}

std::int64_t removeStaleVoiceRenders(const std::filesystem::path& folder, Date now) {
    std::int64_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        // A missing folder simply means nothing to remove, so it is not logged.
        if (error != std::errc::no_such_file_or_directory) {
            log().error("Cannot list the temporary folder for stale voice renders: %{public}s", {error.message()});
        }
        return 0;
    }
    const Date limit = now - staleVoiceRenderAge;
    for (const auto& entry : entries) {
        const std::filesystem::path path = entry.path();
        if (!path.filename().string().starts_with(voiceRenderPrefix)) continue;
        struct stat status {};
        // lstat describes a link itself rather than its target, so a link to a folder fails the
        // directory test and is skipped.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        const Date modified{std::chrono::seconds{status.st_mtim.tv_sec} + std::chrono::nanoseconds{status.st_mtim.tv_nsec}};
        // With `now` at 12:00 the limit is 06:00: a folder modified at exactly 06:00 stays, one
        // from 05:59:59 goes.
        if (modified >= limit) continue;
        std::error_code removal;
        std::filesystem::remove_all(path, removal);
        // A no-such-file result is neither logged nor counted. Other failures are logged, and the
        // sweep goes on with the next entry.
        if (removal && removal != std::errc::no_such_file_or_directory) {
            log().error("Cannot remove a stale voice render: %{public}s", {removal.message()});
            continue;
        }
        if (!removal) ++removed;
    }
    if (removed > 0) log().notice("Removed %{public}s stale voice renders", {std::to_string(removed)});
    return removed;
}

}  // namespace auren::VoiceProfileService
