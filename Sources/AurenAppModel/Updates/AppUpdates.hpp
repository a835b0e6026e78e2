#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Updates/UpdateSource.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class Updater;

// Whether this build can update itself, the user's stored answer to the
// question whether it may check on its own, the launch decision over that
// answer, and the one updater of the run, made on first need and kept until
// the app quits. No check runs before the user has said yes or chosen
// "Check for Updates…", and the updater never asks for permission itself.
// Used on the GUI thread.
class AppUpdates {
public:
    AppUpdates(UpdateSource source, UserDefaults defaults);
    ~AppUpdates();
    AppUpdates(const AppUpdates&) = delete;
    AppUpdates& operator=(const AppUpdates&) = delete;

    // The build has both a feed address and a public key (an empty text
    // counts as present) and an updater to make.
    bool available() const noexcept { return available_; }
    // The stored answer; none when nothing or no Boolean is stored.
    std::optional<bool> answer() const;
    // The launch step: whether the consent question is due in this run.
    // Unavailable: nothing read or written, false. Otherwise the launch
    // marker is read and set; an answer of yes starts the updater.
    bool launch();
    // Takes the user's answer: the running updater's setting when there is
    // one, else the stored answer; a yes then starts the updater. A no never
    // stops an updater that runs, it only turns its automatic checks off.
    void setChecksAutomatically(bool on);
    // "Check for Updates…": starts the updater when there is none yet, then
    // asks it for a check. Nothing when unavailable.
    void checkForUpdates();
    // The updater's question whether it may ask the user itself: never, the
    // app asks its own question.
    static constexpr bool updaterMayAskForPermission() { return false; }

    // The running updater's automatic-check setting; none without one.
    std::optional<bool> runningChecksAutomatically() const;
    bool updaterRuns() const noexcept { return updater_ != nullptr; }
    // The host of the feed address, as the consent question names it.
    std::string feedHost() const;

private:
    void startUpdater();

    UpdateSource source_;
    UserDefaults defaults_;
    bool available_ = false;
    std::unique_ptr<Updater> updater_;
    Log log_{"updates"};
};

}  // namespace auren
