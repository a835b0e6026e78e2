/*
 * Runs catalog reads one after another and hands each result back on the main executor. `start`
 * gathers the inputs there, `read` does the work on a worker and resumes, and `readEnded` clears
 * export marks, reports and starts the follow-up read. The coroutine reaches its owner only
 * through the shared link, so it does not keep the owner alive.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingListReads.hpp"

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"

namespace auren {

MeetingListReads::MeetingListReads(Request request)
    : request_(std::move(request)), link_(std::make_shared<Link>(Link{this})) {}

// Marks the owner as gone for a read that resumes later; `read` checks this pointer as well as the
// link itself.
MeetingListReads::~MeetingListReads() { link_->reads = nullptr; }

void MeetingListReads::start() {
    if (loading_) {
        again_ = true;
        return;
    }
    loading_ = true;
    auto inputs = std::make_shared<Inputs>();
    inputs->generation = ++started_;
    // Generations are noted before the read, so that clearing later names the mark as it stood
    // then, not one set while the read ran.
    const PendingExports pending{request_.defaults};
    for (const auto& id : pending.sessionIDs()) inputs->exportGenerations[id] = pending.generation(id).value_or(0);
    inputs->request = request_.inputs();
    for (const auto& [id, generation] : inputs->exportGenerations) inputs->request.pendingExports.insert(id);
    inputs->dependencies = request_.catalog;
    launch(request_.main, read(link_, std::move(inputs)));
}

Task<void> MeetingListReads::read(std::weak_ptr<Link> link, std::shared_ptr<Inputs> inputs) {
    std::optional<MeetingCatalogRead::Result> result;
    try {
        auto reading = offload([inputs](std::stop_token stop) {
            return MeetingCatalogRead::run(inputs->request, inputs->dependencies, stop);
        });
        result = co_await std::move(reading);
    } catch (const std::exception& error) {
        Log("meetings").error("The meetings list was not read: %{public}s", {error.what()});
    }
    const auto alive = link.lock();
    if (!alive || alive->reads == nullptr) co_return;
    if (!result) {
        alive->reads->loading_ = false;
        co_return;
    }
    alive->reads->readEnded(*inputs, std::move(*result));
}

void MeetingListReads::readEnded(const Inputs& inputs, MeetingCatalogRead::Result result) {
    // Reset before `ended` and the follow-up, because `start` only notes a request while this is
    // set.
    loading_ = false;
    const PendingExports pending{request_.defaults};
    for (const auto& id : result.exportsCurrent) {
        if (request_.running && request_.running(id)) continue;
        const auto generation = inputs.exportGenerations.find(id);
        try {
            pending.clear(id, generation == inputs.exportGenerations.end() ? 0 : generation->second);
        } catch (const std::exception& error) {
            Log("meetings").error("The exports mark of %{public}s was not cleared: %{public}s", {id, error.what()});
        }
    }
    if (request_.ended) request_.ended(std::move(result), inputs.generation);
    // Three starts during one read set the same flag, so they make one further read.
    if (again_) {
        again_ = false;
        start();
    }
}

}  // namespace auren
