#include "AurenLlama/Install/TidyModelDownload.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenLlama/Install/TidyModelFiles.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Models/BeneathFolder.hpp"

namespace auren::TidyModelDownload {

namespace {

BeneathFolder tidyDownloadCreate(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::optional<BeneathFolder> opened;
    try {
        opened = BeneathFolder::open(file.parent_path(), name, true);
    } catch (const AurenError&) {
    }
    if (!opened) throw AurenError::io("Cannot create " + name + ".");
    return std::move(*opened);
}

std::int64_t tidyDownloadSize(const BeneathFolder& target) {
    struct stat status {};
    if (::fstat(target.file.get(), &status) != 0)
        throw AurenError::io("Cannot read " + target.name + ": " + systemReason(errno) + ".");
    return static_cast<std::int64_t>(status.st_size);
}

void tidyDownloadSeek(const BeneathFolder& target, std::int64_t offset, bool cut) {
    if ((cut && ::ftruncate(target.file.get(), static_cast<off_t>(offset)) != 0) ||
        ::lseek(target.file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw AurenError::io("Cannot write " + target.name + ": " + systemReason(errno) + ".");
    }
}

// Appends the blocks of one fetch, counting the bytes in the file.
class TidyDownloadWriter {
public:
    TidyDownloadWriter(const BeneathFolder& target, std::int64_t written, std::int64_t size, const Progress& progress)
        : target_(target), written_(written), size_(size), progress_(progress) {}

    std::int64_t written() const noexcept { return written_; }

    // The sink of a fetch; with `restart` the file is emptied before the
    // first block.
    TidyModelFetch::Sink sink(bool restart) {
        restartPending_ = restart;
        return [this](std::string_view block) { append(block); };
    }

    void flush() {
        if (::fsync(target_.file.get()) != 0)
            throw AurenError::io("Cannot save " + target_.name + ": " + systemReason(errno) + ".");
    }

private:
    void append(std::string_view block) {
        if (restartPending_) {
            restartPending_ = false;
            tidyDownloadSeek(target_, 0, true);
            written_ = 0;
        }
        while (!block.empty()) {
            const ssize_t count = ::write(target_.file.get(), block.data(), block.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) throw AurenError::io("Cannot write " + target_.name + ": " + systemReason(errno) + ".");
            block.remove_prefix(static_cast<std::size_t>(count));
            written_ += count;
        }
        if (progress_) progress_(static_cast<double>(written_) / static_cast<double>(size_));
    }

    const BeneathFolder& target_;
    std::int64_t written_;
    std::int64_t size_;
    const Progress& progress_;
    bool restartPending_ = false;
};

void tidyDownloadFinish(TidyDownloadWriter& writer, std::int64_t size) {
    writer.flush();
    if (writer.written() != size) {
        throw AurenError::incomplete(
            "The Tidy Up model download stopped early. Run murmel setup --tidy-model again to resume it.");
    }
}

}  // namespace

void download(const std::filesystem::path& file, std::int64_t size, const TidyModelFetch::Fetch& fetch,
              const Notice& notice, const Progress& progress, std::stop_token token) {
    BeneathFolder target = tidyDownloadCreate(file);
    std::int64_t offset = tidyDownloadSize(target);
    if (offset > size) {
        target.file.reset();
        TidyModelFiles::removeIfPresent(file);
        target = tidyDownloadCreate(file);
        offset = 0;
    }
    if (offset == size) {
        if (progress) progress(1.0);
        return;
    }
    const std::string about = " (" + std::string(TidyModel::displayName) + ", about 5.7 GB)…";
    if (notice) {
        notice(offset > 0 ? "Resuming the Tidy Up model download" + about
                          : "Downloading the Tidy Up model" + about);
    }
    tidyDownloadSeek(target, offset, false);
    TidyDownloadWriter writer(target, offset, size, progress);
    if (fetch(offset, writer.sink(false), token)) return tidyDownloadFinish(writer, size);
    if (offset == 0) throw AurenError::unavailable("The Tidy Up model download could not start.");
    if (notice) notice("The download cannot resume here; downloading it from the start.");
    if (fetch(0, writer.sink(true), token)) return tidyDownloadFinish(writer, size);
    throw AurenError::unavailable("The Tidy Up model download could not start.");
}

}  // namespace auren::TidyModelDownload
