#pragma once

namespace auren {

// What the asset inventory says of a module's model files.
enum class AssetInventoryStatus {
    unsupported,  // no model exists for the locale
    supported,    // a model exists but is not on this computer
    downloading,  // the model is being installed
    installed,    // the model files are on this computer
    unknown,      // anything else the inventory may report
};

}  // namespace auren
