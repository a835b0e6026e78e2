/*
 * Carries a joined file to its output path and lets a later run pick up after an interruption.
 * publish records a copy's new file in the manifest before the bytes follow; recoverPublication
 * uses that record, with the joined size, to tell a partial copy from a finished file. finish
 * clears the record once the output is in place, and release ends the run. The file identity links
 * the steps: it shows that a path still holds the same file and not merely the same name.
 */
#include "AurenContent/ReadingPipeline/ReadingOutputSteps.hpp"

#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "AurenContent/ReadingLibrary/Deletion/ReadingRemoval.hpp"
#include "AurenContent/ReadingLibrary/ReadingFileVersion.hpp"
#include "AurenContent/ReadingLibrary/ReadingOutputOwnership.hpp"
#include "AurenContent/ReadingLibrary/ReadingTemporaries.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"
#include "AurenSynthesis/Publishing/VerifiedRemoval.hpp"

namespace auren::ReadingOutputSteps {

namespace {

constexpr std::string_view outputStepsExisting = "Reading output already exists and is not this reading";

// The rename step of a publication: the pipeline's exclusive rename, with a
// rename across file systems (EXDEV: a mount inside the output's folder, a
// bind mount) answered as one the volume cannot do, so that the copy runs.
ExclusivePublisher::ExclusiveRename outputStepsRename(ReadingPipeline::ExclusiveRename rename) {
    // errno is looked at only after a failure; other errors, such as EEXIST for a file already
    // there, pass through unchanged.
    return [rename = std::move(rename)](const std::string& source, const std::string& destination) {
        const int result = rename(source, destination);
        if (result != 0 && errno == EXDEV) errno = EINVAL;
        return result;
    };
}

}  // namespace

std::string publicationToken(std::string_view key) {
    return std::string(ExclusivePublisher::removalPrefix) + std::string(key) + ".publish";
}

FinishedOutput finishedOutput(const std::string& output, const std::string& sha256, const std::stop_token& stop) {
    const std::optional<ExclusivePublisher::FileIdentity> identity =
        ReadingLibrary::verifiedIdentity(output, sha256, [&stop] { return stop.stop_requested(); });
    // A stop and a mismatch give the same empty value, so a caller that must tell them apart has
    // to ask `stop` itself.
    if (!identity || stop.stop_requested()) return {};
    return FinishedOutput{true, identity};
}

std::optional<std::string> recoverPublication(const SystemEnv& env, const Recovery& recovery) {
    const ReadingLibrary::Evidence evidence{{}, recovery.publishing, recovery.outputSize};
    ReadingTemporaries::recoverPublicationAside(env, recovery.output, recovery.key, evidence);
    std::optional<std::string> message;
    if (recovery.publishing) {
        const std::optional<ReadingLibrary::FileVersion> version = ReadingLibrary::FileVersion::of(recovery.output);
        // Checked before removal: with a recorded size of 1000 bytes, the recorded file at 400 is
        // left to the removal below, while at 1000 it stops the run. A file with another identity
        // does not throw here.
        if (version && version->identity == *recovery.publishing && !evidence.isPartial(recovery.output))
            throw AurenError::io("A file is at " + recovery.output +
                                 " that may be this reading's, finished and changed since; it is left there. Move "
                                 "it away or remove it, then try again.");
        message = ReadingLibrary::removePartial(
                      env, ReadingLibrary::PartialRemoval{recovery.output, *recovery.publishing,
                                                          publicationToken(recovery.key), {}})
                      .problem;
    }
    // Comes last, so an unreachable folder is reported by its own error in place of a removal
    // problem held in `message`.
    ReadingPrepare::checkReachable(recovery.output);
    return message;
}

ReadingPublication publish(const SystemEnv& env, const Publishing& request, const std::stop_token& stop) {
    ReadingManifest manifest = request.manifest;
    // A rename keeps the file's identity, so the temporary file's is read now, before its path is
    // gone; a copy makes a new file and the claim below replaces this value.
    std::optional<ExclusivePublisher::FileIdentity> identity =
        ExclusivePublisher::FileIdentity::of(RawFilePath::system(request.temporary));
    // Stays empty when the rename succeeds; declared outside the try so that the handler can read
    // it.
    std::optional<ExclusivePublisher::FileIdentity> claimed;
    try {
        ExclusivePublisher::PublishRequest publishing;
        publishing.source = RawFilePath::system(request.temporary);
        publishing.destination = RawFilePath::system(request.output);
        publishing.existing = std::string(outputStepsExisting);
        publishing.cleanupToken = publicationToken(request.key);
        publishing.exclusiveRename = outputStepsRename(request.hooks.exclusiveRename);
        publishing.isCancelled = [&stop] { return stop.stop_requested(); };
        publishing.claimed = [&](const ExclusivePublisher::FileIdentity& created) {
            // Both are set before the save, so a save that fails still leaves the handler knowing
            // which file was created.
            identity = created;
            claimed = created;
            manifest.publishing = created;
            if (request.hooks.saveFault) request.hooks.saveFault(manifest);
            save(manifest, request.manifestFile, env.files);
        };
        ExclusivePublisher::publish(publishing, env);
        return ReadingPublication{ReadingPublication::Published{identity, claimed}};
    } catch (const ExclusivePublisher::CleanupFailed& failed) {
        return ReadingPublication{ReadingPublication::Failed{std::current_exception(), failed.identity()}};
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        std::optional<ExclusivePublisher::FileIdentity> keep;
        // An unreachable folder may still hold the claimed copy, so its identity is kept; a
        // failure before the claim keeps nothing.
        if (claimed && ReadingOutput::unreachableReason(request.output)) keep = claimed;
        return ReadingPublication{ReadingPublication::Failed{error, keep}};
    }
}

ReadingResult finish(const SystemEnv& env, const Finishing& request) {
    std::vector<std::string> warnings;
    ReadingManifest manifest = request.manifest;
    const std::string saved = "The reading was saved to " + request.output + ", but its ";
    // A leftover `publishing` alone also forces a save, or a later recovery could stop on the
    // finished output as a changed file.
    if (manifest.status != ReadingManifest::complete || manifest.publishing) {
        manifest.status = std::string(ReadingManifest::complete);
        manifest.publishing.reset();
        try {
            if (request.hooks.saveFault) request.hooks.saveFault(manifest);
            save(manifest, request.manifestFile, env.files);
        } catch (...) {
            warnings.push_back(saved + "cache at " + request.directory +
                               " could not be marked complete: " + errorDescription(std::current_exception()));
        }
    }
    try {
        // Runs even after a failed save, so one result can carry both warnings.
        if (request.hooks.removeParts)
            request.hooks.removeParts(request.directory);
        else
            ReadingPipeline::removeParts(env, request.directory);
    } catch (...) {
        warnings.push_back(saved + "part files in " + request.directory +
                           " could not be removed: " + errorDescription(std::current_exception()));
    }
    return ReadingResult{request.output, std::move(manifest), std::move(warnings), request.identity};
}

void release(const SystemEnv& env, const ReadingPrepare::Prepared& prepared, const std::string& temporary) {
    // The temporary file goes while the reservation is still held; the call's result is ignored.
    env.files.remove(AT_FDCWD, RawFilePath::system(temporary).c_str(), 0);
    if (prepared.reservation) prepared.reservation->release();
}

}  // namespace auren::ReadingOutputSteps
