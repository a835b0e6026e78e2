/*
 * Builds a pipeline whose hooks can all be called without testing for an empty one, and supplies
 * the normal removal of a finished reading's part files. The constructor without hooks passes an
 * empty set to the full one, so the defaults are filled in at one place. Those that touch files
 * work through the environment given at construction, which must outlive them.
 */
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <utility>

#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"

namespace auren {

ReadingPipeline::ReadingPipeline(std::shared_ptr<ReadingAudioRenderer> renderer,
                                 std::shared_ptr<ReadingAudioJoiner> joiner, const SystemEnv& env)
    : ReadingPipeline(std::move(renderer), std::move(joiner), Hooks{}, env) {}

ReadingPipeline::ReadingPipeline(std::shared_ptr<ReadingAudioRenderer> renderer,
                                 std::shared_ptr<ReadingAudioJoiner> joiner, Hooks hooks, const SystemEnv& env)
    : renderer_(std::move(renderer)), joiner_(std::move(joiner)), hooks_(std::move(hooks)), env_(&env) {
    // Tests the members, since the parameters have been moved from and are null by now.
    if (!renderer_ || !joiner_) throw std::invalid_argument("A reading pipeline needs a renderer and a joiner.");
    // The default hooks capture this pointer rather than the pipeline, so they stay valid when the
    // pipeline is copied or moved.
    const SystemEnv* const environment = env_;
    if (!hooks_.exclusiveRename) {
        hooks_.exclusiveRename = [environment](const std::string& source, const std::string& destination) {
            return static_cast<std::int32_t>(ExclusivePublisher::systemExclusiveRename(source, destination, *environment));
        };
    }
    if (!hooks_.initializationFault) hooks_.initializationFault = [](ReadingCache::Step) {};
    if (!hooks_.saveFault) hooks_.saveFault = [](const ReadingManifest&) {};
    if (!hooks_.removeParts) {
        hooks_.removeParts = [environment](const std::string& cacheFolder) {
            ReadingPipeline::removeParts(*environment, cacheFolder);
        };
    }
}

void ReadingPipeline::removeParts(const SystemEnv& env, const std::string& cacheFolder) {
    try {
        AtomicFile::removeTree({"parts"}, RawFilePath::system(cacheFolder), env);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        std::string parts = cacheFolder;
        while (parts.size() > 1 && parts.back() == '/') parts.pop_back();
        parts += "/parts";
        struct stat status {};
        // Only ENOENT counts as gone. lstat does not follow links, so a dangling link named parts
        // is still there and the failure is thrown on.
        if (::lstat(RawFilePath::system(parts).c_str(), &status) != 0 && errno == ENOENT) return;
        std::rethrow_exception(failure);
    }
}

}  // namespace auren
