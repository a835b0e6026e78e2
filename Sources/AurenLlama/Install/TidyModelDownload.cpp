/*
 * Brings a partly filled file up to `size` through a caller's fetch. download takes the offset
 * from the file's length and hands a TidyDownloadWriter's sink to the fetch; the writer appends
 * blocks and keeps the running count that the final size check reads. When the fetch returns false
 * for an offset above 0, one second attempt runs from 0. Failures are flushed first and then
 * reworded by who caused them, the file or the transfer.
 */
#include "AurenLlama/Install/TidyModelDownload.hpp"

#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenStorage/Models/DownloadFile.hpp"
#include "AurenStorage/Models/DownloadLeftovers.hpp"
#include "AurenStorage/Models/HubRefusal.hpp"

namespace auren::TidyModelDownload {

namespace {

DownloadFile tidyDownloadCreate(const std::filesystem::path& file, const SystemEnv& env) {
    const std::string name = file.filename().string();
    std::optional<DownloadFile> opened;
    // An AurenError from opening is dropped here and leaves `opened` empty, so the caller sees one
    // fixed sentence.
    try {
        opened = DownloadFile::open(file.parent_path(), name, env);
    } catch (const AurenError&) {
    }
    if (!opened) throw AurenError::io("Cannot create " + name + ".");
    return std::move(*opened);
}

// Appends the blocks of one fetch to the download file, counting its bytes.
class TidyDownloadWriter {
public:
    TidyDownloadWriter(DownloadFile& target, std::int64_t written, std::int64_t size, const Progress& progress)
        : target_(target), written_(written), size_(size), progress_(progress) {}

    std::int64_t written() const noexcept { return written_; }

    // Whether writing a block to the file failed (the file's own error).
    bool failed() const noexcept { return failed_; }

    // The sink of a fetch; with `restart` the file is emptied before the
    // first block.
    TidyModelFetch::Sink sink(bool restart) {
        // Only noted here: the old bytes are cut when the first block arrives, so a second fetch
        // that fails before any block leaves them in place. The sink holds `this`, so the writer
        // must outlive the fetch.
        restartPending_ = restart;
        return [this](std::string_view block) {
            try {
                append(block);
            } catch (...) {
                // Set for whatever append throws, the progress callback included, so that
                // tidyDownloadFetch can tell it from a failure of the transfer.
                failed_ = true;
                throw;
            }
        };
    }

private:
    void append(std::string_view block) {
        if (restartPending_) {
            restartPending_ = false;
            target_.cut(0);
            written_ = 0;
        }
        target_.append(block);
        written_ += static_cast<std::int64_t>(block.size());
        // written_ starts at the resume offset: with 40 of 100 bytes kept, a first block of 10
        // reports 0.5.
        if (progress_) progress_(static_cast<double>(written_) / static_cast<double>(size_));
    }

    DownloadFile& target_;
    std::int64_t written_;
    std::int64_t size_;
    const Progress& progress_;
    bool restartPending_ = false;
    bool failed_ = false;
};

const char* const tidyDownloadInstead =
    "Run murmel setup --tidy-model again later, or download Qwen3.5-9B-Q4_K_M.gguf yourself and install it with "
    "murmel setup --tidy-model --from FILE.";

// One fetch into the file; what arrived before a failure is flushed and
// stays for the next run, and the failure of the transfer says so (the
// file's own errors and a stop pass unchanged).
bool tidyDownloadFetch(DownloadFile& target, const TidyModelFetch::Fetch& fetch, std::int64_t offset,
                       TidyDownloadWriter& writer, bool restart, const std::stop_token& token) {
    try {
        return fetch(offset, writer.sink(restart), token);
    } catch (...) {
        // Starts above 0 so that, when flush or length throws, the message still treats the file
        // as holding bytes; that second error is dropped in favour of the first.
        std::int64_t kept = 1;
        try {
            target.flush();
            kept = target.length();
        } catch (...) {
        }
        if (writer.failed()) throw;
        // Throws the current exception again just to sort it by type; one that matches neither
        // handler leaves unchanged.
        try {
            throw;
        } catch (const HubRefusal& refusal) {
            throw AurenError::unavailable(DownloadLeftovers::refusedSentence(refusal, kept, tidyDownloadInstead));
        } catch (const AurenError& failure) {
            throw AurenError::unavailable(
                DownloadLeftovers::failedSentence("the Tidy Up model", failure.what(), kept, "murmel setup --tidy-model"));
        }
    }
}

void tidyDownloadFinish(DownloadFile& target, const TidyDownloadWriter& writer, std::int64_t size) {
    // Flushed before the size check, so a short body is already stored when the error asks for
    // another run.
    target.flush();
    if (writer.written() != size) {
        throw AurenError::incomplete(
            "The Tidy Up model download stopped early. Run murmel setup --tidy-model again to resume it.");
    }
}

}  // namespace

void download(const std::filesystem::path& file, std::int64_t size, const TidyModelFetch::Fetch& fetch,
              const Notice& notice, const PinnedDownload::Phase& phase) {
    const Progress& progress = phase.progress;
    const std::stop_token& token = phase.token;
    DownloadFile target = tidyDownloadCreate(file, phase.env);
    std::int64_t offset = target.length();
    if (offset > size) offset = 0;
    target.cut(offset);
    // Judged by length alone; the installer compares the SHA-256 afterwards.
    if (offset == size) {
        if (progress) progress(1.0);
        return;
    }
    const std::string about = " (" + std::string(TidyModel::displayName) + ", about 5.7 GB)…";
    if (notice) {
        notice(offset > 0 ? "Resuming the Tidy Up model download" + about
                          : "Downloading the Tidy Up model" + about);
    }
    TidyDownloadWriter writer(target, offset, size, progress);
    if (tidyDownloadFetch(target, fetch, offset, writer, false, token))
        return tidyDownloadFinish(target, writer, size);
    // A start from 0 has no lower offset to fall back to, so a false result ends here instead of
    // being tried again.
    if (offset == 0) throw AurenError::unavailable("The Tidy Up model download could not start.");
    if (notice) notice("The download cannot resume here; downloading it from the start.");
    if (tidyDownloadFetch(target, fetch, 0, writer, true, token)) return tidyDownloadFinish(target, writer, size);
    throw AurenError::unavailable("The Tidy Up model download could not start.");
}

}  // namespace auren::TidyModelDownload
