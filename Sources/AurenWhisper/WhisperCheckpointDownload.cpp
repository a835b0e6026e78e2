/*
 * Fetches the pinned files of a checkpoint one after another into a folder under `staging`,
 * verifies each, converts them into the output file and then removes the folder. Progress runs on
 * one scale, up to 0.7 for the transfers and up to 0.9 for the conversion. A failed transfer is
 * reworded into a sentence for the user, while a stop leaves as a `CancellationError`.
 */
#include "AurenWhisper/WhisperCheckpointDownload.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Models/DownloadLeftovers.hpp"
#include "AurenStorage/Models/HubRefusal.hpp"
#include "AurenStorage/Models/PinnedDownload.hpp"

namespace auren {

void WhisperCheckpointDownload::run() const {
    const auto stopped = [this] {
        if (token.stop_requested()) throw CancellationError();
    };
    const std::vector<PinnedFile> files = checkpoint.files();
    std::int64_t total = 0;
    // A negative size counts as 0, here and in the loop below, so the shares add up to the total.
    for (const PinnedFile& file : files) total += std::max<std::int64_t>(file.size, 0);
    std::int64_t before = 0;
    for (const PinnedFile& file : files) {
        PinnedDownload::requireUsablePin(file);
        PinnedFile below = file;
        // The folder is part of the local path only; the address is built from the file's own
        // path.
        below.relativePath = folderName + "/" + file.relativePath;
        const std::string url =
            PinnedFiles::hubURL(hubBase, checkpoint.repository, checkpoint.revision, file.relativePath);
        const std::int64_t size = std::max<std::int64_t>(file.size, 0);
        // `before` is captured by value, as it stood when this file began. With 40 of 100 bytes
        // done and a file of 50 half through, the report is 0.7 * 65 / 100 = 0.455.
        const auto share = [this, before, size, total](double fraction) {
            if (!progress || total <= 0) return;
            const double part = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
            progress(0.7 * (static_cast<double>(before) + part * static_cast<double>(size)) / static_cast<double>(total));
        };
        try {
            PinnedDownload::transfer(staging, below, url, fetch, PinnedDownload::Phase{share, token, env});
        } catch (const CancellationError&) {
            // Passed on unchanged, ahead of the general handler that would reword it.
            throw;
        } catch (const HubRefusal& refusal) {
            stopped();
            throw AurenError::unavailable(DownloadLeftovers::refusedSentence(
                refusal, DownloadLeftovers::bytesBelow(staging), "Run " + command + " again later."));
        } catch (const std::exception& failure) {
            // A stop can surface as some other failure of the transfer, so the token is asked
            // before the failure is blamed.
            stopped();
            throw AurenError::unavailable(DownloadLeftovers::failedSentence("the Whisper checkpoint " +
                                                                                checkpoint.repository,
                                                                            failure.what(),
                                                                            DownloadLeftovers::bytesBelow(staging),
                                                                            command));
        }
        // Outside the `try`, so that its sentence about a damaged file is not wrapped in the one
        // for failed transfers.
        PinnedDownload::verify(staging, below,
                               "The downloaded " + file.relativePath + " of " + checkpoint.repository +
                                   " is damaged and was deleted. Run " + command + " again.",
                               PinnedDownload::Phase{nullptr, token, env});
        before += size;
    }
    stopped();
    if (notice) notice("Converting the checkpoint into a whisper.cpp model file (" + output.filename().string() + ")…");
    convert({WhisperCheckpointFiles::in(staging / folderName), output,
             [this](double fraction) {
                 // Half of the conversion reports 0.8; a fraction that is not finite is dropped.
                 if (progress && std::isfinite(fraction)) progress(0.7 + 0.2 * std::clamp(fraction, 0.0, 1.0));
             },
             token, env});
    stopped();
    // Reached only after a finished conversion, so this step never removes the checkpoint while it
    // is still needed.
    AtomicFile::removeTree({folderName}, staging, env);
}

}  // namespace auren
