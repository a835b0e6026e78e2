#pragma once

#include <memory>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren::testsupport {

// `base` carrying the storage layer's test seams `hooks` (FileSteps::hooks).
inline SystemEnv envWithHooks(FileHooks hooks, SystemEnv base = SystemEnv::system()) {
    base.files.hooks = std::make_shared<const FileHooks>(std::move(hooks));
    return base;
}

}  // namespace auren::testsupport
