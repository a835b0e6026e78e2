#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AurenApp/Reading/NaturalVoices/NaturalVoicesAppState.hpp"
#include "AurenAppModel/Settings/SetupState.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

class NaturalVoiceHelpers;

class AurenAppDelegate;
class MaintenanceLauncher;
struct AppHooks;
struct AppParts;

// What the delegate's natural-voice side works through.
struct AppNaturalVoicesParts {
    std::shared_ptr<Executor> main;
    std::shared_ptr<NaturalVoicesAppState> state;
    // Runs `murmel setup --natural-voices`; its children's output files go
    // to `temporaryFolder` (made private to the user when asked for).
    std::shared_ptr<MaintenanceLauncher> launcher;
    std::function<std::filesystem::path()> temporaryFolder;
    // The clock of the progress reads and the install poll.
    std::shared_ptr<TaskTimer> timer;
    // Removes stale natural-voice scratch folders; run off the main thread.
    std::function<void()> sweep;
    // The file steps that remove a download's output file.
    std::reference_wrapper<const SystemEnv> env;
    // Told with Settings after every look at a row (tests).
    std::function<void()> onChange{};
    // The natural-voice helpers the readings run, stopped for good at quit;
    // none: the app's one registry.
    NaturalVoiceHelpers* helpers = nullptr;
};

// The delegate's side of the natural-voice packs: the installed packs
// scanned at launch (the Reading list and read-aloud start only after that
// first scan), whenever the app becomes active and while another process
// installs one; a pack downloaded from Settings by the tool, its progress
// read from the last line of its output every 0.5 s, cancelled with SIGTERM
// to the child while it runs, its outcome recorded after a scan begun after
// the child ended. Its hooks own it; it reaches the delegate weakly once
// `bind` names it. Main executor only.
class AppNaturalVoices : public std::enable_shared_from_this<AppNaturalVoices> {
public:
    static constexpr const char* startingLine = "Starting the download\u2026";
    static constexpr auto progressInterval = std::chrono::milliseconds(500);
    static constexpr auto pollInterval = std::chrono::seconds(3);

    // Points the launch's reading step (what it did before then runs after
    // the first scan), Settings' pack rows and the pack actions at a side
    // over `parts`.
    static std::shared_ptr<AppNaturalVoices> install(AppHooks& hooks, AppNaturalVoicesParts parts);
    // The app's parts: a state over the models root of `environment`, a
    // launcher of the tool in the app's folder, the private temporary folder.
    static AppNaturalVoicesParts live(const AppParts& parts, const Environment& environment);
    // Becoming active (Qt's application state) looks at the packs again.
    void followActivation();

    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *app_ = app; }

    // The launch: the temporaries swept, then `start` after the first scan,
    // the installed set announced and the install poll started.
    void startReadings(std::function<void()> start);
    // The app became active: the packs looked at again and announced.
    void becameActive();
    // Settings' pack button: starts or cancels that pack's download.
    void toggle(NaturalVoicePack pack);
    // Each pack's row; asks for a scan for the next refresh.
    std::map<NaturalVoicePack, SetupState::NaturalVoiceRow> rows();

    const std::shared_ptr<NaturalVoicesAppState>& state() const noexcept { return parts_.state; }

private:
    struct Private {};

public:
    AppNaturalVoices(Private, AppNaturalVoicesParts parts) : parts_(std::move(parts)) {}
    ~AppNaturalVoices();

private:
    void start(NaturalVoicePack pack);
    void ended(NaturalVoicePack pack, std::int32_t code);
    void finished(NaturalVoicePack pack, std::int32_t code, const std::optional<std::string>& last);
    void pollInstalls();
    void changed() const;
    static Task<void> following(std::weak_ptr<AppNaturalVoices> weak, std::filesystem::path output,
                                NaturalVoicePack pack);
    // Reads the output's last line and removes it through the file steps of `env`.
    static Task<void> endedRead(std::weak_ptr<AppNaturalVoices> weak, NaturalVoicePack pack, std::int32_t code,
                                std::optional<std::filesystem::path> output,
                                std::reference_wrapper<const SystemEnv> env);
    static Task<void> polling(std::weak_ptr<AppNaturalVoices> weak);

    const AppNaturalVoicesParts parts_;
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app_ = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    std::optional<LaunchedTask<void>> progress_;
    // The Reading list's start, kept here until the launch's first look at
    // the installed packs ends: the look's waiters are the record's, which
    // the Reading list's controller holds, so a start held there would keep
    // the app's sides alive when a quit comes first.
    std::function<void()> startAfterLook_;
};

}  // namespace auren
