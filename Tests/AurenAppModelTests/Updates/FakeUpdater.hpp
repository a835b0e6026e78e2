#pragma once

#include <memory>
#include <string>

#include "AurenAppModel/Updates/UpdateSource.hpp"
#include "AurenAppModel/Updates/Updater.hpp"
#include "AurenAppModel/Shell/UpdateCheckConsent.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren::apptests {

// What the fake updaters of one source did: how many were made, how many
// checks the user started, and the permission answer each was given.
struct FakeUpdaterLog {
    int made = 0;
    int checks = 0;
    bool mayAskForPermission = true;
};

// An updater that keeps its automatic-check setting under the consent key,
// as an update framework keeps its own, and counts the checks asked of it.
class FakeUpdater final : public Updater {
public:
    FakeUpdater(UserDefaults defaults, std::shared_ptr<FakeUpdaterLog> log)
        : defaults_(std::move(defaults)), log_(std::move(log)) {}

    bool automaticallyChecks() const override {
        return defaults_.boolean(UpdateCheckConsent::automaticChecksKey).value_or(false);
    }
    void setAutomaticallyChecks(bool on) override { defaults_.set(UpdateCheckConsent::automaticChecksKey, on); }
    void checkForUpdates() override { ++log_->checks; }

private:
    UserDefaults defaults_;
    std::shared_ptr<FakeUpdaterLog> log_;
};

// A build with a feed and a key whose updaters are fakes over `defaults`.
inline UpdateSource fakeUpdateSource(const UserDefaults& defaults, const std::shared_ptr<FakeUpdaterLog>& log) {
    return UpdateSource{
        .feedAddress = "https://updates.murmel.test/appcast.xml",
        .publicKey = "cHVibGljIGtleQ==",
        .makeUpdater = [defaults, log](std::function<bool()> mayAskForPermission) -> std::unique_ptr<Updater> {
            ++log->made;
            log->mayAskForPermission = mayAskForPermission();
            return std::make_unique<FakeUpdater>(defaults, log);
        },
    };
}

}  // namespace auren::apptests
