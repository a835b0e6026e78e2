/*
 * Runs at most one read of the sessions folder at a time on a worker and feeds its rows to the
 * arrival decisions on the main executor. Folder changes and a timer merely set flags and call
 * look, which picks a full listing or a reading of the meetings in progress. When the rows return,
 * looked reports arrivals, arms the timer and calls look again for whatever became due meanwhile.
 */
#include "AurenAppModel/BackgroundJobs/AppMeetingArrivals.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

namespace {

using ArrivalRead = std::function<std::vector<SessionSummary>(const std::filesystem::path&,
                                                              const std::optional<std::set<std::string>>&, Date)>;

// The rows on a worker; none when the read failed or the workers are going.
Task<void> readArrivalRows(std::weak_ptr<AppMeetingArrivals> weak, ArrivalRead read, std::filesystem::path root,
                           std::optional<std::set<std::string>> only, Date now,
                           std::function<void(std::optional<std::vector<SessionSummary>>)> done) {
    std::optional<std::vector<SessionSummary>> rows;
    try {
        rows = co_await offload([read = std::move(read), root = std::move(root), only = std::move(only), now](
                                    std::stop_token) { return read(root, only, now); });
    } catch (...) {
        // The failure is only logged and `done` still runs with no rows; otherwise the looking
        // flag would stay set and block every later look.
        Log("meeting").error("Could not list the meetings for the ones made elsewhere: %{public}s",
                             {errorDescription(std::current_exception())});
    }
    if (weak.lock()) done(std::move(rows));
}

}  // namespace

std::shared_ptr<AppMeetingArrivals> AppMeetingArrivals::make(AppMeetingArrivalsParts parts) {
    return std::make_shared<AppMeetingArrivals>(Private{}, std::move(parts));
}

AppMeetingArrivals::~AppMeetingArrivals() {
    if (cancelReadAgain_) cancelReadAgain_();
}

void AppMeetingArrivals::start() {
    if (started_) return;
    started_ = true;
    // Set before the watch and the first listing, as this moment separates old meetings from new
    // ones.
    arrivals_ = MeetingArrivals(parts_.env.get().wallNow());
    if (parts_.watchFolder) {
        try {
            watch_ = parts_.watchFolder(parts_.root, [weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->folderChanged();
            });
        } catch (const std::exception&) {
            // Without a watch the first listing below still runs.
            Log("meeting").error("Cannot follow the sessions folder: %{public}s",
                                 {errorDescription(std::current_exception())});
        }
    }
    listAgain_ = true;
    look();
}

void AppMeetingArrivals::folderChanged() {
    listAgain_ = true;
    look();
}

void AppMeetingArrivals::look() {
    if (looking_ || !parts_.read) return;
    const bool listing = listAgain_;
    // A reading needs both the timer's flag and a meeting in progress; a listing needs neither.
    if (!listing && (!readDue_ || arrivals_.inProgress().empty())) return;
    looking_ = true;
    // Cleared before the launch, so a change during the read sets the flag again and leads to one
    // more listing. The reading's flag goes too, even for a listing.
    listAgain_ = false;
    readDue_ = false;
    std::optional<std::set<std::string>> only;
    if (!listing) only = arrivals_.inProgress();
    launch(parts_.main, readArrivalRows(weak_from_this(), parts_.read, parts_.root, std::move(only),
                                        parts_.env.get().wallNow(), [weak = weak_from_this(), listing](auto rows) {
                                            if (const auto self = weak.lock()) self->looked(listing, rows);
                                        }));
}

void AppMeetingArrivals::looked(bool listing, const std::optional<std::vector<SessionSummary>>& rows) {
    looking_ = false;
    std::vector<std::string> arrived;
    if (rows) {
        std::vector<MeetingArrivals::Row> read;
        read.reserve(rows->size());
        for (const SessionSummary& row : *rows) read.push_back(MeetingArrivals::Row::of(row));
        // The two kinds of result are kept apart because a reading covers just the meetings asked
        // for, not the whole folder.
        arrived = listing ? arrivals_.listed(read) : arrivals_.readAgain(read);
    }
    // A listing that failed waits for the next change, a reading for the next
    // time.
    armReadAgain();
    for (const std::string& sessionID : arrived) {
        if (parts_.arrived) parts_.arrived(sessionID);
    }
    // A reading that finds nothing finished stays silent, so the list is not reloaded every five
    // seconds.
    if (rows && (listing || !arrived.empty()) && parts_.changed) parts_.changed();
    look();
}

void AppMeetingArrivals::armReadAgain() {
    // One wait at a time, and none once no meeting is in progress, so the repeated reads stop by
    // themselves.
    if (cancelReadAgain_ || arrivals_.inProgress().empty() || !parts_.timer) return;
    cancelReadAgain_ = parts_.timer->schedule(
        parts_.timer->now() + readAgainEvery, [weak = weak_from_this(), main = parts_.main] {
            main->post([weak] {
                const auto self = weak.lock();
                if (!self) return;
                self->cancelReadAgain_ = nullptr;
                // If a look is running now, the flag stays set and the look at the end of looked
                // takes it up.
                self->readDue_ = true;
                self->look();
            });
        });
}

}  // namespace auren
