#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Jobs/MeetingArrivals.hpp"

namespace auren {

struct SessionSummary;
struct SystemEnv;

// What the app's follower of the sessions folder works through.
struct AppMeetingArrivalsParts {
    std::shared_ptr<Executor> main;
    // The clock of the reads of the meetings in progress; none: no reads.
    std::shared_ptr<TaskTimer> timer;
    std::filesystem::path root;
    // The folder's rows, read on a worker thread: all of them without
    // `only`, else those of `only` that are there.
    std::function<std::vector<SessionSummary>(const std::filesystem::path& root,
                                              const std::optional<std::set<std::string>>& only, Date now)>
        read;
    // Watches the folder; each change reaches `onChange` on the main
    // executor until the token goes. None: no watch.
    std::function<std::shared_ptr<void>(const std::filesystem::path& folder, std::function<void()> onChange)>
        watchFolder;
    // A meeting became finished without the app's own recorder ending it.
    std::function<void(const std::string& sessionID)> arrived;
    // What the folder holds may have changed (a listing after a change of
    // it, or a meeting that finished): the Meetings list reads again.
    std::function<void()> changed{};
    std::reference_wrapper<const SystemEnv> env;
};

// Follows the sessions folder for the meetings other processes make (the
// decisions are MeetingArrivals'): the folder is listed when it changes, one
// look at a time (a change meanwhile makes one listing more), and the
// meetings still in progress are read again every `readAgainEvery` until
// they end. Main executor only; the work it sends to the workers holds it
// weakly.
class AppMeetingArrivals : public std::enable_shared_from_this<AppMeetingArrivals> {
public:
    static constexpr std::chrono::seconds readAgainEvery{5};

    static std::shared_ptr<AppMeetingArrivals> make(AppMeetingArrivalsParts parts);
    ~AppMeetingArrivals();
    AppMeetingArrivals(const AppMeetingArrivals&) = delete;
    AppMeetingArrivals& operator=(const AppMeetingArrivals&) = delete;

    // Watches the folder and lists it the first time: the meetings made from
    // now on count as new.
    void start();
    // The folder changed: it is listed again.
    void folderChanged();
    // A listing or a reading runs.
    bool looking() const noexcept { return looking_; }
    const MeetingArrivals& decisions() const noexcept { return arrivals_; }

private:
    struct Private {};

public:
    AppMeetingArrivals(Private, AppMeetingArrivalsParts parts) : parts_(std::move(parts)) {}

private:
    // Starts the listing or reading that is due, when none runs.
    void look();
    void looked(bool listing, const std::optional<std::vector<SessionSummary>>& rows);
    void armReadAgain();

    AppMeetingArrivalsParts parts_;
    MeetingArrivals arrivals_;
    std::shared_ptr<void> watch_;
    std::function<void()> cancelReadAgain_;
    bool started_ = false;
    bool looking_ = false;
    bool listAgain_ = false;
    bool readDue_ = false;
};

}  // namespace auren
