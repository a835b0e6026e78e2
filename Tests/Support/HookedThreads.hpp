#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren::testsupport {

// `env` whose threads run with the file-layer hooks it carries
// (FileSteps::hooks) bound on them as well: for the writers a test's code
// reaches on the threads it starts that take no environment yet (the session
// archive's), so that their steps are seen as the ones passed `env` are. An
// `env` without hooks is returned as it is. Goes with the thread binding.
inline SystemEnv threadsUnderHooks(SystemEnv env) {
    const std::shared_ptr<const FileHooks> hooks = env.files.hooks;
    if (!hooks) return env;
    env.startThread = [hooks, start = env.startThread](std::function<void()> body) {
        return start([hooks, body = std::move(body)] {
            const AtomicFile::HookScope scope(*hooks);
            body();
        });
    };
    return env;
}

}  // namespace auren::testsupport
