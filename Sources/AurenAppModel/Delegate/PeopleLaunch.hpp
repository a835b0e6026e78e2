#pragma once

#include <atomic>
#include <filesystem>
#include <functional>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// What the launch task of the people store works over.
struct PeopleLaunchParts {
    // The people store's folder and the sessions folder.
    std::filesystem::path speakers;
    std::filesystem::path sessions;
    // The private temporary folder the voice renders are made in, made when
    // missing; it throws when it cannot be used.
    std::function<std::filesystem::path()> temporaryFolder;
    std::reference_wrapper<const SystemEnv> env;
    // Runs blocking work off the main thread.
    std::function<void(std::function<void()>)> offMain;
};

// Once a run of the app: the voice renders an earlier run left are removed
// and the forget requests it left unfinished in the people store's journal
// are finished, off the main thread. Whichever comes first starts it, the
// launch or the People section being made; nothing is shown, a failure is
// one error line in the "profiles" category.
class PeopleLaunch {
public:
    explicit PeopleLaunch(PeopleLaunchParts parts) : parts_(std::move(parts)) {}

    // Starts the task the first time; later calls do nothing. Any thread.
    void resumePendingForgetsOnce();

    // The task itself, on the calling thread.
    static void run(const PeopleLaunchParts& parts);

private:
    PeopleLaunchParts parts_;
    std::atomic<bool> resumed_{false};
};

}  // namespace auren
