/*
 * Ties the summary job kind to the user defaults. Construction decodes the stored queue and hands
 * it over together with a save callback; from then on the jobs hold the list, and a save replaces
 * the stored text as a whole. Failed writes are logged here and do not throw further.
 */
#include "AurenAppModel/BackgroundJobs/MeetingSummaryAppState.hpp"

#include <exception>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"

namespace auren {

namespace {

Log& summaryStateLog() {
    static Log log("meeting");
    return log;
}

}  // namespace

// The save callback holds its own copy of `defaults`, because it outlives this constructor's
// parameter.
MeetingSummaryAppState::MeetingSummaryAppState(std::shared_ptr<Executor> main, UserDefaults defaults,
                                               MeetingSummaryJobs::Scanner scanner, const SystemEnv& env)
    : jobs(std::make_shared<MeetingSummaryJobs>(MeetingSummaryJobs::Setup{
          .main = std::move(main),
          .requests = loadRequests(defaults),
          .save = [defaults](const std::vector<Request>& requests) { saveRequests(defaults, requests); },
          .scanner = std::move(scanner),
          .env = env,
      })) {}

bool MeetingSummaryAppState::enabled(const UserDefaults& defaults) {
    return defaults.boolean(enabledKey).value_or(true);
}

std::vector<MeetingSummaryAppState::Request> MeetingSummaryAppState::loadRequests(const UserDefaults& defaults) {
    const MeetingSummarySchedule::DecodedRequests decoded =
        MeetingSummarySchedule::decodeRequests(defaults.string(queueKey));
    // Set when decoding changed the queue. If the write back fails, the decoded requests are still
    // returned and used, while the old text stays stored and is decoded afresh by the next load.
    if (decoded.migrated) {
        try {
            defaults.update(queueKey, [&](const std::optional<nlohmann::json>&) {
                return std::optional<nlohmann::json>(*decoded.migrated);
            });
        } catch (const std::exception&) {
            summaryStateLog().error("Could not store the summary requests: %{public}s",
                                    {errorDescription(std::current_exception())});
        }
    }
    return decoded.requests;
}

bool MeetingSummaryAppState::saveRequests(const UserDefaults& defaults, const std::vector<Request>& requests) {
    const std::optional<std::string> encoded = MeetingSummarySchedule::encodeRequests(requests);
    try {
        // The current value is ignored, since `requests` is the full queue and not an addition to
        // it. An empty result takes the key away instead of storing a null.
        defaults.update(queueKey, [&](const std::optional<nlohmann::json>&) {
            return encoded ? std::optional<nlohmann::json>(*encoded) : std::nullopt;
        });
        return true;
    } catch (const std::exception&) {
        summaryStateLog().error("Could not store the summary requests: %{public}s",
                                {errorDescription(std::current_exception())});
        return false;
    }
}

}  // namespace auren
