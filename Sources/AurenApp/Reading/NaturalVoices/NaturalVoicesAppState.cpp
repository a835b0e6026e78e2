/*
 * Turns scans of the models folder into the download rows, the installed set and a reply to
 * whoever waits. A scan goes from refresh() through look() to a worker, comes back in scanning()
 * and ends in scanned(), which stores the result, starts the next scan if one is owed and then
 * runs the callbacks. No lock guards the state: only the scan function itself leaves the main
 * executor. A scan does not announce what it found; that takes a separate call of announce().
 */
#include "AurenApp/Reading/NaturalVoices/NaturalVoicesAppState.hpp"

#include <utility>

#include "AurenApp/Reading/NaturalVoices/NaturalVoicesInstalledSignal.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"

namespace auren {

// The object must belong to a shared_ptr: look() passes on weak_from_this(), which would otherwise
// be empty, so that no result would arrive and looking_ would stay true.
std::shared_ptr<NaturalVoicesAppState> NaturalVoicesAppState::make(Request request) {
    return std::make_shared<NaturalVoicesAppState>(Private{}, std::move(request));
}

NaturalVoicesAppState::NaturalVoicesAppState(Private, Request request)
    : request_(std::move(request)), signal_(std::make_unique<NaturalVoicesInstalledSignal>()) {
    for (const NaturalVoicePack pack : naturalVoicePacks) downloads.emplace(pack, NaturalVoiceDownload{pack, {}});
}

NaturalVoicesAppState::~NaturalVoicesAppState() = default;

NaturalVoicesAppState::Scan NaturalVoicesAppState::scanOf(std::filesystem::path root, SystemEnv env) {
    // Root and environment are captured by value, since the function runs on a worker and may
    // outlive its caller.
    return [root = std::move(root), env = std::move(env)] {
        Statuses found;
        for (const NaturalVoicePack pack : naturalVoicePacks) found[pack] = NaturalVoiceModels::status(root, pack, env);
        return found;
    };
}

// ---- The scan ----

void NaturalVoicesAppState::refresh(bool fresh, std::function<void()> then) {
    // With scan 1 running, refresh(true, A) waits here for scan 2, while refresh(false, B) joins
    // scan 1: B runs when scan 1 ends, A when scan 2 does.
    if (fresh && looking_) {
        afterNextLook_.push_back(std::move(then));
        return;
    }
    afterLook_.push_back(std::move(then));
    look();
}

void NaturalVoicesAppState::look() {
    if (looking_) return;
    looking_ = true;
    launch(request_.main, scanning(weak_from_this(), request_.scan));
}

Task<void> NaturalVoicesAppState::scanning(std::weak_ptr<NaturalVoicesAppState> weak, Scan scan) {
    Statuses found;
    try {
        found = co_await offload([scan = std::move(scan)](std::stop_token) { return scan(); });
    } catch (const std::exception&) {
        // A scan that could not run changes nothing; its waiters still run.
        const auto self = weak.lock();
        if (!self) co_return;
        found = self->statuses_;
    }
    if (const auto self = weak.lock()) self->scanned(found);
}

void NaturalVoicesAppState::scanned(const Statuses& found) {
    statuses_ = found;
    installed_.clear();
    for (const auto& [pack, status] : found) {
        if (status == DeepModelStatus::installed) installed_.insert(pack);
    }
    for (const auto& [pack, status] : found) {
        const auto row = downloads.find(pack);
        if (row == downloads.end()) continue;
        NaturalVoiceDownload::Phase& phase = row->second.phase;
        // This app's own download decides its row.
        if (std::holds_alternative<NaturalVoiceDownload::Downloading>(phase) ||
            std::holds_alternative<NaturalVoiceDownload::Cancelling>(phase)) {
            continue;
        }
        switch (status) {
            case DeepModelStatus::installed:
                phase = NaturalVoiceDownload::Installed{};
                break;
            case DeepModelStatus::downloading:
                phase = NaturalVoiceDownload::OtherProcess{};
                break;
            case DeepModelStatus::notInstalled:
                // A failure stays shown until the user tries again.
                if (!std::holds_alternative<NaturalVoiceDownload::Failed>(phase)) phase = NaturalVoiceDownload::NotInstalled{};
                break;
        }
    }
    // Cleared first, or look() below would return at once. The callbacks run from a local list, so
    // one that calls refresh() again can add to afterLook_ without disturbing the loop.
    looking_ = false;
    std::vector<std::function<void()>> due = std::move(afterLook_);
    afterLook_ = std::move(afterNextLook_);
    afterNextLook_.clear();
    if (!afterLook_.empty()) look();
    for (const std::function<void()>& then : due) {
        if (then) then();
    }
}

// ---- Decisions ----

bool NaturalVoicesAppState::mayStart(NaturalVoicePack pack) const {
    for (const auto& [other, download] : downloads) {
        if (other == pack) continue;
        if (std::holds_alternative<NaturalVoiceDownload::Downloading>(download.phase) ||
            std::holds_alternative<NaturalVoiceDownload::Cancelling>(download.phase) ||
            std::holds_alternative<NaturalVoiceDownload::OtherProcess>(download.phase)) {
            return false;
        }
    }
    // The last scan counts too, because a row may have changed since it ran.
    for (const auto& [other, status] : statuses_) {
        if (other != pack && status == DeepModelStatus::downloading) return false;
    }
    return true;
}

void NaturalVoicesAppState::announce(bool always) {
    // Compared before `known` is overwritten, or the set would be compared with itself.
    const bool changed = watch_.changes(installed_);
    watch_.known = installed_;
    if (changed || always) signal_->post();
}

}  // namespace auren
