/*
 * Works off the forget and merge requests still pending in the store's journal, then compacts the
 * journal. A failing request is logged and counted while the loop goes on, and a single exception
 * after the loop stands for all failures and keeps compaction from running.
 */
#include "AurenMeeting/Workspace/People/ForgetResume.hpp"

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"

namespace auren::VoiceProfileService {

namespace {

std::string resumedKindText(const ForgetRecord& request) {
    return request.kind ? std::string(rawValue(*request.kind)) : std::string("?");
}

}  // namespace

void resumePendingForgets(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot,
                          const SystemEnv& env) {
    // Without any record, compaction is skipped as well. With records of which none is pending,
    // the loop has nothing to do but the journal is still compacted.
    if (store.forgetRecords().empty()) return;
    const std::vector<ForgetRecord> pending = store.pendingForgets();
    int failures = 0;
    for (const auto& request : pending) {
        try {
            // A request without a kind compares unequal to `merge`, so it goes through `perform`
            // and is logged as "?".
            if (request.kind == ForgetRecord::Kind::merge) {
                retargetMeetings(request, store, sessionsRoot, env);
            } else {
                (void)perform(request, store, sessionsRoot, {}, env);
            }
            log().notice("Finished a pending forget (%{public}s)", {resumedKindText(request)});
        } catch (...) {
            ++failures;
            log().error("A pending forget is still unfinished: %{public}s",
                        {ProcessSpawner::logCategory(std::current_exception())});
        }
    }
    if (failures > 0) {
        throw AurenError::incomplete("An earlier request to forget voices is not finished yet; Murmel retries it next time.");
    }
    store.compactForgetJournal();
}

}  // namespace auren::VoiceProfileService
