/*
 * Carries a prepared run to a finished output while one working copy of the manifest follows its
 * state and is saved along the way, so that the file on disk tells a later run where to go on.
 * renderPrepared is the control path: finish an intact output at once, or else recover an
 * interrupted publication, verify the old parts, speak the missing ones, join, publish and finish.
 * File work goes through offMain with its own copies of the data. Failures that need another save
 * are first kept as an exception_ptr, because C++ does not allow co_await inside a catch handler.
 */
#include "AurenContent/ReadingPipeline/ReadingRender.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <utility>
#include <variant>

#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPipeline/ReadingOutputSteps.hpp"
#include "AurenContent/ReadingPipeline/ReadingPartCheck.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"

namespace auren::ReadingRender {

namespace {

// Trailing slashes are dropped first, so that exactly one separates the two: "/w//" and "parts"
// give "/w/parts", and "/" and "parts" give "/parts".
std::string renderChild(const std::string& folder, std::string_view relative) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path.append(relative);
}

// Purely textual: "/w/a.m4a" gives "/w", "/a.m4a" gives "/" and "a.m4a" gives ".".
std::string renderFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Cancellation is cooperative: a stop request takes effect only where this is called or where a
// step reads its own token.
void renderCheckCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// Step before the parts: nothing at the output, its folder reachable, the
// parts folder there.
void renderMakeRoom(const SystemEnv& env, const std::string& output, const std::string& parts) {
    // Tested before any folder is made, so a foreign file at the output ends the run without a new
    // parts folder.
    if (ReadingOutput::exists(output))
        throw AurenError::invalidInput("Reading output already exists and is not this reading: " + output);
    ReadingPrepare::checkReachable(output);
    const std::string folder = RawFilePath::system(parts);
    if (env.files.makeFolder(AT_FDCWD, folder.c_str(), 0700) == 0) return;
    // Copied at once, since the calls that follow may overwrite errno.
    int error = errno;
    // ENOENT means that a folder above is missing. The folders are made and the call is tried once
    // more, and its new errno replaces the old one.
    if (error == ENOENT) {
        RawFilePath::makeFolders(env.files, parts);
        if (env.files.makeFolder(AT_FDCWD, folder.c_str(), 0700) == 0) return;
        error = errno;
    }
    // A folder that is already there is the normal case on a resume. EEXIST alone does not prove
    // it, because a plain file of that name gives the same error, hence the directory test.
    if (error == EEXIST && RawFilePath::isDirectory(parts)) return;
    throw AurenError::io("Could not create " + parts + ": " + systemReason(error));
}

// Moves a file left at a part's path (a final link followed) aside in its
// folder as ".invalid-<UUID>-<name>", never deleting it.
void renderSetAside(const SystemEnv& env, const std::string& file) {
    struct stat status {};
    const std::string system = RawFilePath::system(file);
    // A failed stat counts as nothing to move, which covers the usual case of a part never made,
    // and also a link whose target is gone.
    if (::stat(system.c_str(), &status) != 0) return;
    // The new name stays in the same folder, so the rename does not cross volumes. Without a
    // slash, rfind gives npos and npos + 1 wraps to 0, which takes the whole text as the name.
    const std::string aside = renderChild(renderFolderOf(file), ".invalid-" + UUID::random().uuidString() + "-" +
                                                                    file.substr(file.rfind('/') + 1));
    const std::string target = RawFilePath::system(aside);
    int result = env.files.rename(AT_FDCWD, system.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // A volume without exclusive renames: the new name is a fresh UUID's.
    if (result != 0 && errno == EINVAL)
        result = env.files.rename(AT_FDCWD, system.c_str(), AT_FDCWD, target.c_str(), 0);
    if (result != 0) throw AurenError::io("Could not set aside " + file + ": " + systemReason(errno));
}

// The joined file's size from lstat; none when it cannot be had.
std::optional<std::int64_t> renderSizeOf(const std::string& file) {
    struct stat status {};
    // lstat does not follow a final link, so for a link this would be the size of the link itself.
    if (::lstat(RawFilePath::system(file).c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::int64_t>(status.st_size);
}

// A part without a recorded duration is told with 0.
ReadingMadePart renderMadePart(const ReadingPart& part, std::int64_t total, std::string audio) {
    return ReadingMadePart{part.index, total, std::move(audio), part.duration.value_or(0),
                           ReadingAudioFormat::silenceBefore(part.index, part.startsSection,
                                                             ReadingAudioFormat::partGap,
                                                             ReadingAudioFormat::chapterGap)};
}

// The same file by the texts of the standardised paths.
bool renderSamePath(const std::string& a, const std::string& b) {
    // Compared as text after standardising, so two spellings of one path match, but links are not
    // compared by the file they lead to.
    return RawFilePath::standardized(a) == RawFilePath::standardized(b);
}

// The pipeline is taken by value, so the coroutine frame keeps it while the worker uses the
// pointer got from env().
Task<ReadingResult> renderFinishOffMain(ReadingPipeline pipeline, ReadingOutputSteps::Finishing finishing) {
    const SystemEnv* const env = &pipeline.env();
    Task<ReadingResult> work = offMain([env, finishing = std::move(finishing)](std::stop_token) {
        return ReadingOutputSteps::finish(*env, finishing);
    });
    co_return co_await std::move(work);
}

}  // namespace

// The manifest is taken by value: what is written is a snapshot from the time of the call, and the
// caller may go on changing its own copy.
Task<void> saveManifest(ReadingPipeline pipeline, ReadingManifest manifest, std::string file) {
    const SystemEnv* const env = &pipeline.env();
    Task<void> work = offMain([env, fault = pipeline.hooks().saveFault, manifest = std::move(manifest),
                               file = std::move(file)](std::stop_token) {
        if (fault) fault(manifest);
        save(manifest, file, env->files);
    });
    co_await std::move(work);
}

Task<ReadingResult> renderPrepared(ReadingPipeline pipeline, Request request) {
    const SystemEnv* const env = &pipeline.env();
    const std::stop_token stop = co_await currentToken();
    // These references stay valid across every suspension because request is a parameter held in
    // the coroutine frame. The offMain lambdas that capture them by name get copies of the
    // strings.
    const std::string& directory = request.location.workDirectory;
    const std::string& output = request.location.output;
    const auto total = static_cast<std::int64_t>(request.planned.size());
    // Changes go to this copy only. request.prepared.manifest stays as prepared, and the renderer
    // settings and the format are read from it further down.
    ReadingManifest working = request.prepared.manifest;
    const auto partFile = [&directory](const ReadingPart& part) {
        return renderChild(directory, part.relativeAudioPath);
    };
    // Captures working by reference and copies it when called, so whatever the finishing must see
    // has to be set in working before the call.
    const auto finishing = [&](std::optional<ExclusivePublisher::FileIdentity> identity) {
        return ReadingOutputSteps::Finishing{working, request.manifestFile, directory, output, std::move(identity),
                                             pipeline.hooks()};
    };

    renderCheckCancelled(stop);

    // An output an earlier run published, still intact: finished at once.
    if (working.outputSHA256) {
        // A recorded digest does not prove that the output is there, since it is saved before the
        // publication starts. The file itself has to match it.
        Task<ReadingOutputSteps::FinishedOutput> testing =
            offMain([output, digest = *working.outputSHA256](std::stop_token token) {
                return ReadingOutputSteps::finishedOutput(output, digest, token);
            });
        const ReadingOutputSteps::FinishedOutput finished = co_await std::move(testing);
        renderCheckCancelled(stop);
        if (finished.matches) co_return co_await renderFinishOffMain(pipeline, finishing(finished.identity));
    }

    {
        Task<std::optional<std::string>> recovering =
            offMain([env, recovery = ReadingOutputSteps::Recovery{output, request.prepared.key, working.publishing,
                                                                  working.outputSize}](std::stop_token) {
                return ReadingOutputSteps::recoverPublication(*env, recovery);
            });
        const std::optional<std::string> message = co_await std::move(recovering);
        // The recovery reports a problem as a message. Throwing here leaves working.publishing
        // saved as it was, so the next run can try the recovery again.
        if (message) throw AurenError::io(*message);
    }
    // The record is cleared only once the recovery has gone through, and saved at once so that a
    // later run does not recover the same publication again.
    if (working.publishing) {
        working.publishing.reset();
        co_await saveManifest(pipeline, working, request.manifestFile);
    }

    renderCheckCancelled(stop);
    {
        Task<void> making = offMain([env, output, parts = renderChild(directory, "parts")](std::stop_token) {
            renderMakeRoom(*env, output, parts);
        });
        co_await std::move(making);
    }

    // These values described an earlier output and no longer hold once parts may be made anew.
    // They reach the disk with the save after the verification, together with the checked parts.
    working.status = std::string(ReadingManifest::incomplete);
    working.outputSHA256.reset();
    working.duration.reset();
    working.outputSize.reset();
    working.chapters.clear();

    // The parts made earlier are kept only while their files have their digests.
    {
        Task<ReadingManifest> verifying =
            offMain([manifest = working, directory](std::stop_token token) mutable {
                // The check changes the lambda's own copy, so the manifest has to be returned and
                // put back into working.
                ReadingPartCheck::verify(manifest, directory, token);
                return manifest;
            });
        working = co_await std::move(verifying);
        // Comes before the save, so that a run stopped during the verification does not write its
        // outcome.
        renderCheckCancelled(stop);
        co_await saveManifest(pipeline, working, request.manifestFile);
    }
    if (request.partMade) {
        for (const ReadingPart& part : working.parts)
            if (part.status == ReadingPart::complete) request.partMade(renderMadePart(part, total, partFile(part)));
    }

    for (const ReadingScript::Part& planned : request.planned) {
        renderCheckCancelled(stop);
        // at() throws when the plan has an index the manifest lacks, which makes the unchecked
        // accesses with the same position further down valid.
        const auto position = static_cast<std::size_t>(planned.index);
        if (working.parts.at(position).status == ReadingPart::complete) continue;
        // Indexes start at 0 and progress at 1: index 4 of 12 parts is told as part 5 of 12.
        if (request.progress) request.progress(ReadingRenderProgress::rendering(planned.index + 1, total));
        const std::string file = partFile(working.parts[position]);
        {
            // Frees the path before the renderer is given it, for instance from a file whose
            // digest no longer matched. It stands outside the try block, so its error is passed on
            // without the "Reading stopped" wording.
            Task<void> settingAside = offMain([env, file](std::stop_token) { renderSetAside(*env, file); });
            co_await std::move(settingAside);
        }

        std::exception_ptr failure;
        try {
            Task<RenderedAudio> rendering = pipeline.renderer().render(
                ReadingAudioRequest{planned.text, request.voiceIdentifier, request.rate, file},
                request.prepared.manifest.rendererSettings);
            const RenderedAudio rendered = co_await std::move(rendering);
            // Tested before the part is marked complete, because the manifest records parts by
            // their own relative path and audio elsewhere would not be found on a resume.
            if (!renderSamePath(rendered.url.string(), file))
                throw AurenError::io("Speech renderer returned an unexpected part path.");
            ReadingPart& part = working.parts[position];
            part.status = std::string(ReadingPart::complete);
            part.audioSHA256 = co_await fileSHA256OffMain(rendered.url.string());
            part.duration = rendered.duration;
            co_await saveManifest(pipeline, working, request.manifestFile);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            working.status = std::string(ReadingManifest::incomplete);
            try {
                co_await saveManifest(pipeline, working, request.manifestFile);
            } catch (...) {
                // The run's own error is the one to report.
            }
            // Whatever was caught comes out as incomplete, even a cancellation thrown by the
            // renderer, with its description as the reason.
            throw AurenError::incomplete("Reading stopped at part " + std::to_string(planned.index + 1) + " of " +
                                         std::to_string(total) + ": " + errorDescription(failure));
        }
        // Told only after the save has succeeded, so a listener does not hear of a part that the
        // manifest on disk lacks.
        if (request.partMade) request.partMade(renderMadePart(working.parts[position], total, file));
    }

    renderCheckCancelled(stop);
    std::vector<AudioBookPart> joined;
    joined.reserve(working.parts.size());
    // Runs over the manifest's parts, so reused and newly spoken ones are joined alike, in
    // manifest order.
    for (const ReadingPart& part : working.parts)
        joined.push_back(AudioBookPart{partFile(part), part.silenceBefore(request.prepared.manifest.format),
                                       part.chapter});
    if (request.progress) request.progress(ReadingRenderProgress::joining(total));
    AudioBookSummary summary;
    {
        std::exception_ptr failure;
        try {
            Task<AudioBookSummary> joining =
                pipeline.joiner().join(std::move(joined), request.metadata, request.temporary);
            summary = co_await std::move(joining);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            try {
                co_await saveManifest(pipeline, working, request.manifestFile);
            } catch (...) {
                // The join's error is the one to report.
            }
            throw AurenError::incomplete("Reading parts are rendered, but joining them failed: " +
                                         errorDescription(failure));
        }
    }

    renderCheckCancelled(stop);
    // Taken from the temporary file while it is still there, since the publication may move it
    // away by a rename.
    working.outputSHA256 = co_await fileSHA256OffMain(request.temporary);
    {
        Task<std::optional<std::int64_t>> sizing =
            offMain([temporary = request.temporary](std::stop_token) { return renderSizeOf(temporary); });
        // A size that cannot be read is recorded as none and does not stop the run.
        working.outputSize = co_await std::move(sizing);
    }
    working.duration = summary.duration;
    working.chapters = summary.chapters;
    // Must come before the publication: if the run breaks off during it, the next one needs the
    // digest and size on disk to recognise what it finds at the output.
    co_await saveManifest(pipeline, working, request.manifestFile);

    // The last check made here. From now on a stop request can act only through the token given to
    // publish, and the finishing ignores its token.
    renderCheckCancelled(stop);
    Task<ReadingPublication> publishing =
        offMain([env, publication = ReadingOutputSteps::Publishing{working, request.temporary, output,
                                                                   request.manifestFile, request.prepared.key,
                                                                   pipeline.hooks()}](std::stop_token token) {
            return ReadingOutputSteps::publish(*env, publication, token);
        });
    const ReadingPublication publication = co_await std::move(publishing);
    if (const auto* published = std::get_if<ReadingPublication::Published>(&publication.outcome)) {
        // Set before finishing() is called, because that call copies working.
        working.publishing = published->claimed;
        co_return co_await renderFinishOffMain(pipeline, finishing(published->identity));
    }
    const auto& failed = std::get<ReadingPublication::Failed>(publication.outcome);
    working.publishing = failed.keep;
    // With a file kept at the output, its digest and size stay recorded for the next run's
    // recovery. With none, they would describe a file that does not exist and are cleared.
    if (!failed.keep) {
        working.outputSHA256.reset();
        working.outputSize.reset();
    }
    try {
        co_await saveManifest(pipeline, working, request.manifestFile);
    } catch (...) {
        // The publication's error is the one to report.
    }
    std::rethrow_exception(failed.error);
}

}  // namespace auren::ReadingRender
