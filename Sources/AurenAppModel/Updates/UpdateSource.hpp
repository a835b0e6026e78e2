#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace auren {

class Updater;

// What a build says about updating itself: the address of its update feed
// and the public key that signs its updates (both settings of the build),
// and the maker of the updater that uses them. The maker is given the
// updater's question whether it may ask the user for permission to check on
// its own; it starts the updater at once.
struct UpdateSource {
    std::optional<std::string> feedAddress;
    std::optional<std::string> publicKey;
    std::function<std::unique_ptr<Updater>(std::function<bool()> mayAskForPermission)> makeUpdater;

    // This build's: no update framework is part of it, so it has neither a
    // feed nor a key, and no updater.
    static UpdateSource none() { return UpdateSource{}; }
};

}  // namespace auren
