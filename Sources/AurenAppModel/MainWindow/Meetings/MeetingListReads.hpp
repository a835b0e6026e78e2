#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "AurenAppModel/MainWindow/Meetings/MeetingCatalogRead.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The Meetings list's catalog reads: one at a time off the main thread, a
// start asked for meanwhile making exactly one more read after it, each
// numbered, the pending-exports marks it found current cleared (those of
// sessions the app still runs an operation on kept), and its result handed
// to `ended` on the main executor. A failed read only ends the loading.
// Made and used on the main executor's thread; a read that ends after its
// owner is gone is dropped.
class MeetingListReads {
public:
    struct Request {
        // The main executor the reads come back on (its workers run them).
        std::shared_ptr<Executor> main;
        MeetingCatalogRead::Dependencies catalog;
        // The standard defaults (the pending exports).
        UserDefaults defaults;
        // The read's request as the list stands when it starts; its pending
        // exports are filled in here.
        std::function<MeetingCatalogRead::Request()> inputs;
        // Whether the app runs an operation on a session as a read ends.
        std::function<bool(const std::string& sessionID)> running;
        // A read ended with its number (1 for the first started).
        std::function<void(MeetingCatalogRead::Result result, int read)> ended;
    };

    explicit MeetingListReads(Request request);
    ~MeetingListReads();
    MeetingListReads(const MeetingListReads&) = delete;
    MeetingListReads& operator=(const MeetingListReads&) = delete;

    // Starts a read, or asks for one more after the running one.
    void start();
    bool loading() const noexcept { return loading_; }
    // The reads started so far.
    int started() const noexcept { return started_; }

private:
    struct Link {
        MeetingListReads* reads;
    };
    struct Inputs {
        MeetingCatalogRead::Request request;
        MeetingCatalogRead::Dependencies dependencies;
        // The pending-exports marks as they stood when the read started.
        std::map<std::string, std::int64_t> exportGenerations;
        int generation = 0;
    };

    static Task<void> read(std::weak_ptr<Link> link, std::shared_ptr<Inputs> inputs);
    void readEnded(const Inputs& inputs, MeetingCatalogRead::Result result);

    Request request_;
    std::shared_ptr<Link> link_;
    int started_ = 0;
    bool again_ = false;
    bool loading_ = false;
};

}  // namespace auren
