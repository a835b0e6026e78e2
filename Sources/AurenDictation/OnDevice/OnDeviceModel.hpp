#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"

namespace auren {

class LlamaModel;
class WorkerPool;

// The local model the dictation fixes, spoken code, questions and tidy-up
// run on: the Tidy Up model's install state and its weights, loaded once a
// process and kept. The first caller that needs the model loads it (others
// wait on the holder's lock); a load that failed is not tried again in this
// process, so that every later question goes on without the model at once.
// Safe from any thread; the install state, `loadFailed` and `startLoading`
// never wait for a load under way.
class OnDeviceModel {
public:
    // Tokens of the one context: a dictated chunk's fix, a question, or a
    // tidied part of 600 words and their answers fit.
    static constexpr std::uint32_t contextTokens = 4096;

    // Where the model comes from: its install state, read afresh on every
    // call, and the load of its file into a context of `contextTokens`
    // (throws when it cannot be loaded).
    struct Source {
        std::function<DeepModelStatus()> status;
        std::function<std::shared_ptr<LlamaModel>(std::uint32_t contextTokens)> load;

        // The Tidy Up model of `setup --tidy-model` in its models folder.
        static Source installed();
    };

    explicit OnDeviceModel(Source source);

    // The process's model over the installed Tidy Up model.
    static std::shared_ptr<OnDeviceModel> shared();

    DeepModelStatus status() const;

    // Whether a load failed in this process.
    bool loadFailed() const;

    // The loaded model, loading it first when no one has. Throws what the
    // load threw, or AurenError::unavailable once a load has failed.
    std::shared_ptr<LlamaModel> model();

    // Starts the load on `pool` when the model is installed and not loaded
    // yet, and returns at once; a failure is kept for `loadFailed`.
    static void startLoading(const std::shared_ptr<OnDeviceModel>& holder, WorkerPool& pool);

private:
    const Source source_;
    Mutex loadMutex_;  // held for the whole of a load
    std::shared_ptr<LlamaModel> model_ AUREN_GUARDED_BY(loadMutex_);
    std::atomic<bool> loaded_{false};
    std::atomic<bool> failed_{false};
};

}  // namespace auren
