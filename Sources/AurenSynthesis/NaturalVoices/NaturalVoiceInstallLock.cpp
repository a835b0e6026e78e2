/*
 * Hands the lock file, the fixed cannot-open text and the caller's refusal to
 * ModelInstallLock::acquire, and keeps the lock it returns.
 */
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstallLock.hpp"

namespace auren::NaturalVoiceModels {

InstallLock::InstallLock(const std::filesystem::path& lockFile, const std::string& refusal,
                         const ModelInstallLock::Waiting& waiting)
    : lock_(ModelInstallLock::acquire(lockFile, ModelInstallLock::Texts{cannotOpen, refusal}, waiting)) {}

}  // namespace auren::NaturalVoiceModels
