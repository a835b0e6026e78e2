/*
 * Joins the stored consent, the launch marker and the updater. The updater is made on demand by
 * startUpdater: at launch after a stored yes, when checks are turned on, or for a manual check.
 * Nothing is made unless the source has a feed address, a public key and a factory. Until an
 * updater exists, a new answer is written to the defaults here; afterwards it goes through the
 * updater.
 */
#include "AurenAppModel/Updates/AppUpdates.hpp"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "AurenAppModel/Updates/Updater.hpp"
#include "AurenAppModel/Shell/UpdateCheckConsent.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"

namespace auren {

// `available_` reads the member source_, as the parameter has been moved from, so source_ must be
// declared before it.
AppUpdates::AppUpdates(UpdateSource source, UserDefaults defaults)
    : source_(std::move(source)),
      defaults_(std::move(defaults)),
      available_(source_.feedAddress.has_value() && source_.publicKey.has_value() &&
                 static_cast<bool>(source_.makeUpdater)) {}

AppUpdates::~AppUpdates() = default;

std::optional<bool> AppUpdates::answer() const {
    const std::optional<nlohmann::json> stored = defaults_.value(UpdateCheckConsent::automaticChecksKey);
    // A value of another type counts as no answer, so the question can still be asked.
    if (!stored || !stored->is_boolean()) return std::nullopt;
    return stored->get<bool>();
}

bool AppUpdates::launch() {
    if (!available_) return false;
    bool launchedBefore = false;
    try {
        // One update both reads the old marker and sets it: the first launch sees false, the next
        // one true. If it throws, launch goes on with whatever the callback had read, or false.
        defaults_.update(UpdateCheckConsent::launchedBeforeKey,
                         [&launchedBefore](std::optional<nlohmann::json> value) -> std::optional<nlohmann::json> {
                             launchedBefore = value && value->is_boolean() && value->get<bool>();
                             return nlohmann::json(true);
                         });
    } catch (const std::exception&) {
        log_.error("Could not store the launch marker: %{public}s", {errorDescription(std::current_exception())});
    }
    const UpdateCheckConsent::Launch decision = UpdateCheckConsent::launch(answer(), launchedBefore);
    if (const auto* answered = std::get_if<UpdateCheckConsent::Answered>(&decision)) {
        if (answered->automatic) startUpdater();
        return false;
    }
    // True tells the caller to ask now; a first launch without an answer gives false.
    return std::holds_alternative<UpdateCheckConsent::Ask>(decision);
}

void AppUpdates::setChecksAutomatically(bool on) {
    if (updater_) {
        updater_->setAutomaticallyChecks(on);
    } else {
        try {
            defaults_.set(UpdateCheckConsent::automaticChecksKey, on);
        } catch (const std::exception&) {
            log_.error("Could not store the answer about update checks: %{public}s",
                       {errorDescription(std::current_exception())});
        }
    }
    // Comes after storing, because the updater reads the same key. Turning checks off never
    // creates an updater.
    if (on && available_ && !updater_) startUpdater();
}

void AppUpdates::checkForUpdates() {
    if (!available_) return;
    if (!updater_) startUpdater();
    // Tested again, so a start that yields no updater ends here quietly.
    if (updater_) updater_->checkForUpdates();
}

std::optional<bool> AppUpdates::runningChecksAutomatically() const {
    if (!updater_) return std::nullopt;
    return updater_->automaticallyChecks();
}

std::string AppUpdates::feedHost() const {
    if (!source_.feedAddress) return {};
    std::string_view address = *source_.feedAddress;
    const std::size_t scheme = address.find("://");
    if (scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
    // The path is cut before looking for `@`, since one in a path or query would be mistaken for
    // the end of credentials.
    address = address.substr(0, address.find_first_of("/?#"));
    // The last `@` counts, so one inside a password is dropped with it: `u:p@host:8443` leaves
    // `host:8443`, and the final step `host`.
    const std::size_t credentials = address.rfind('@');
    if (credentials != std::string_view::npos) address.remove_prefix(credentials + 1);
    // A bracketed IPv6 host contains colons itself, so it ends at `]`, brackets kept, instead of
    // at the first colon.
    if (!address.empty() && address.front() == '[') {
        const std::size_t close = address.find(']');
        return std::string(address.substr(0, close == std::string_view::npos ? address.size() : close + 1));
    }
    return std::string(address.substr(0, address.find(':')));
}

void AppUpdates::startUpdater() {
    // Repeated calls keep the existing updater.
    if (updater_ || !available_) return;
    updater_ = source_.makeUpdater([] { return updaterMayAskForPermission(); });
}

}  // namespace auren
