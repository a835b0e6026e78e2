/*
 * Makes at most one load attempt per holder and remembers how it went. model() does the work under
 * loadMutex_; the two atomic flags repeat the outcome so that loadFailed and startLoading can look
 * at it without the lock. Once set, neither flag is cleared.
 */
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"

namespace auren {

OnDeviceModel::Source OnDeviceModel::Source::installed() {
    return Source{
        [] { return TidyModel::status(TidyModel::root(), SystemEnv::host()); },
        [](std::uint32_t tokens) {
            LlamaModel::Settings settings;
            settings.budget = &SystemEnv::host().threadBudget();
            return std::make_shared<LlamaModel>(TidyModel::installedFile(TidyModel::root()), tokens, settings);
        },
    };
}

OnDeviceModel::OnDeviceModel(Source source) : source_(std::move(source)) {}

std::shared_ptr<OnDeviceModel> OnDeviceModel::shared() {
    static const auto holder = std::make_shared<OnDeviceModel>(Source::installed());
    return holder;
}

DeepModelStatus OnDeviceModel::status() const { return source_.status(); }

bool OnDeviceModel::loadFailed() const { return failed_.load(); }

std::shared_ptr<LlamaModel> OnDeviceModel::model() {
    // Held across the load, so a second caller waits and then finds model_ or failed_ set instead
    // of loading the weights again.
    const MutexLock lock(loadMutex_);
    if (model_) return model_;
    if (failed_) throw AurenError::unavailable("The local model could not be loaded.");
    try {
        model_ = source_.load(contextTokens);
    } catch (...) {
        failed_ = true;
        throw;
    }
    // A source that returns null counts as a failed load, so callers never get a null model.
    if (!model_) {
        failed_ = true;
        throw AurenError::unavailable("The local model could not be loaded.");
    }
    loaded_ = true;
    return model_;
}

void OnDeviceModel::startLoading(const std::shared_ptr<OnDeviceModel>& holder, WorkerPool& pool) {
    // Only saves a needless job: two calls may both pass before the first load ends, and the
    // second job then just gets the outcome that model() kept.
    if (holder->loaded_ || holder->failed_ || holder->status() != DeepModelStatus::installed) return;
    pool.submit([holder](std::stop_token) {
        try {
            holder->model();
        } catch (...) {
            // Kept as the failed load that the reasons tell.
        }
    });
}

}  // namespace auren
