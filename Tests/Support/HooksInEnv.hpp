#pragma once

#include <memory>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren::testsupport {

// Puts the storage layer's test seams `hooks` into `env` (its files.hooks)
// until destroyed, then takes them out again: for a writer that keeps the
// environment it was made with (a session archive) and is to meet the hooks
// for some of its calls only. `env` must outlive it, and nothing may read
// `env` on another thread meanwhile.
class HooksInEnv {
public:
    HooksInEnv(SystemEnv& env, FileHooks hooks) : env_(env), previous_(env.files.hooks) {
        env_.files.hooks = std::make_shared<const FileHooks>(std::move(hooks));
    }
    ~HooksInEnv() { env_.files.hooks = std::move(previous_); }
    HooksInEnv(const HooksInEnv&) = delete;
    HooksInEnv& operator=(const HooksInEnv&) = delete;

private:
    SystemEnv& env_;
    std::shared_ptr<const FileHooks> previous_;
};

}  // namespace auren::testsupport
