#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceDownload.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperChild.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoicesWatch.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

class NaturalVoicesInstalledSignal;

// The app's one record of the natural-voice packs: each pack's download row,
// the tool child downloading one and its output file, the installed set last
// announced, and the last scan of the models folder with the installed set
// every reading, the voice choice and Settings read. At most one scan runs
// at a time (off the main executor); what asks for one while it runs is
// served by it, or by the next one when it must see newer state. Main
// executor only.
class NaturalVoicesAppState : public std::enable_shared_from_this<NaturalVoicesAppState> {
public:
    using Statuses = std::map<NaturalVoicePack, DeepModelStatus>;
    // Looks at the packs; runs on a worker thread.
    using Scan = std::function<Statuses()>;

    struct Request {
        std::shared_ptr<Executor> main;
        Scan scan;
    };

    static std::shared_ptr<NaturalVoicesAppState> make(Request request);
    // Each pack's status below the models root `root`.
    static Scan scanOf(std::filesystem::path root, SystemEnv env);

    // ---- The downloads (this app's own) ----
    std::map<NaturalVoicePack, NaturalVoiceDownload> downloads;
    // The tool child downloading a pack, signalled only while it runs.
    std::map<NaturalVoicePack, std::shared_ptr<NaturalVoiceHelperChild>> children;
    std::map<NaturalVoicePack, std::filesystem::path> outputs;
    // The install poll of another process.
    std::optional<LaunchedTask<void>> poll;

    // Runs `then` after a scan: with `fresh` and a scan running, after the
    // one that starts after it (so that it sees what happened before this
    // call); otherwise after the running or a new one.
    void refresh(bool fresh, std::function<void()> then);
    // Starts a scan unless one runs.
    void look();
    bool isLooking() const noexcept { return looking_; }
    // Something waits for the scan after the running one.
    bool awaitsNextLook() const noexcept { return !afterNextLook_.empty(); }

    // Whether a download of `pack` may start: no other pack is downloading,
    // being cancelled or installed by another process.
    bool mayStart(NaturalVoicePack pack) const;

    // Tells the app when the installed set differs from the one last told,
    // and remembers it either way. `always`: told even when it is the same.
    void announce(bool always = false);

    const std::set<NaturalVoicePack>& installed() const noexcept { return installed_; }
    const Statuses& statuses() const noexcept { return statuses_; }
    const NaturalVoicesWatch& watch() const noexcept { return watch_; }
    // Emits MurmelNaturalVoicesInstalled at every announcement.
    NaturalVoicesInstalledSignal& installedSignal() noexcept { return *signal_; }

private:
    struct Private {};

public:
    NaturalVoicesAppState(Private, Request request);
    ~NaturalVoicesAppState();
    NaturalVoicesAppState(const NaturalVoicesAppState&) = delete;
    NaturalVoicesAppState& operator=(const NaturalVoicesAppState&) = delete;

private:
    static Task<void> scanning(std::weak_ptr<NaturalVoicesAppState> weak, Scan scan);
    void scanned(const Statuses& statuses);

    const Request request_;
    NaturalVoicesWatch watch_;
    std::set<NaturalVoicePack> installed_;
    Statuses statuses_;
    bool looking_ = false;
    std::vector<std::function<void()>> afterLook_;
    std::vector<std::function<void()>> afterNextLook_;
    const std::unique_ptr<NaturalVoicesInstalledSignal> signal_;
};

}  // namespace auren
