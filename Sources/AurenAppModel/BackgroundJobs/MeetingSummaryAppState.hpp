#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/MeetingSummaryJobs.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The app's side of meeting titles and summaries: whether they are on (the
// Boolean "meetingSummaries", on unless it says false), the user's requests
// to summarise a meeting again, kept as the compact JSON text of
// "meetingSummaryRequestQueue" and written through the defaults' locked
// update after every change, the summary job kind made over them, and the
// reviews to open once a meeting's summary job lets it go. Main executor
// only.
class MeetingSummaryAppState {
public:
    using Request = MeetingSummaryJobs::Request;

    static constexpr const char* enabledKey = "meetingSummaries";
    static constexpr const char* queueKey = "meetingSummaryRequestQueue";

    // A review asked for while the meeting's summary was being written.
    struct PendingReview {
        std::filesystem::path directory;
        std::string name;
        bool operator==(const PendingReview&) const = default;
    };

    // The kind made with the stored requests, scanning with `scanner` (none:
    // the kind's own); its saves go to `defaults`.
    MeetingSummaryAppState(std::shared_ptr<Executor> main, UserDefaults defaults, MeetingSummaryJobs::Scanner scanner,
                           const SystemEnv& env);

    // On unless the stored value is the Boolean false.
    static bool enabled(const UserDefaults& defaults);
    // The stored requests; none when missing or unreadable. Requests stored
    // without an id get a new one, and the queue is written back at once.
    static std::vector<Request> loadRequests(const UserDefaults& defaults);
    // Stores the requests compactly; removes the key when they cannot be
    // encoded. False when the defaults could not be written.
    static bool saveRequests(const UserDefaults& defaults, const std::vector<Request>& requests);

    const std::shared_ptr<MeetingSummaryJobs> jobs;
    // The reviews to open when the summary job of the meeting lets it go.
    std::map<std::string, PendingReview> reviewAfterRun;
};

}  // namespace auren
