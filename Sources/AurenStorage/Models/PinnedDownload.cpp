/*
 * Fills a staging folder by ranged download or by local copy, and decides by digest whether a file
 * may stay there. In a transfer the response callback first settles the offset and the total
 * length, the body callback then feeds a sink that writes whole blocks, and the last partial block
 * is written once the fetch returns. Resuming keeps no record beside the data: the length of the
 * file on disk is the offset of the next request. Neither a transfer nor a copy hashes anything,
 * so verify has to run before the bytes are relied on; for a copy that means verifying under
 * copyPin before promoteCopy.
 */
#include "AurenStorage/Models/PinnedDownload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Models/BeneathFolder.hpp"
#include "AurenStorage/Models/DownloadFile.hpp"
#include "AurenStorage/Models/FileDigest.hpp"
#include "AurenStorage/Models/HubRefusal.hpp"
#include "AurenStorage/Models/HubResponse.hpp"

namespace auren::PinnedDownload {

namespace {

// A total that is unknown (-1) or zero gives 0 instead of a division, and the cap holds the result
// at 1 when a source grows while it is read.
double pinnedDownloadFraction(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0.0;
    return std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
}

// A SHA-256 decides alone when the pin has one, the same preference by which verify picks its
// algorithm; the two must stay in step. A SHA-1 may be pinned in capitals, so it is lowered before
// the comparison, and an empty one matches nothing.
bool pinnedDownloadMatches(const PinnedFile& pin, const FileDigest& digest) {
    if (!pin.sha256.empty()) return SHA256::sameDigest(pin.sha256, digest.hex);
    std::string stored = pin.sha1;
    std::transform(stored.begin(), stored.end(), stored.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return !stored.empty() && stored == digest.hex;
}

// The file being written: bytes known good on disk, and the block collected
// in memory until it is full.
class PinnedDownloadSink {
public:
    // Target and progress are kept by reference and must outlive the sink. `written` starts at the
    // resumed length, so the count covers the whole file and not just this run.
    PinnedDownloadSink(DownloadFile& target, std::int64_t written, const Progress& progress)
        : target_(target), written_(written), progress_(progress) {
        buffer_.reserve(blockSize);
    }

    std::int64_t written() const noexcept { return written_; }
    std::int64_t total() const noexcept { return total_; }
    void setTotal(std::int64_t total) noexcept { total_ = total; }

    // For an answer that begins at byte 0 although an offset was asked for. File, count and buffer
    // go back together; otherwise the full body would land behind the old prefix.
    void restart() {
        target_.cut(0);
        written_ = 0;
        buffer_.clear();
    }

    void take(std::string_view piece, const std::stop_token& token) {
        // Counts the bytes on disk, those waiting and the new piece before taking any of it. With
        // a total of 100 and 90 held, a piece of 10 passes and one of 11 throws. A total of -1
        // sets no bound.
        if (total_ >= 0 && written_ + static_cast<std::int64_t>(buffer_.size() + piece.size()) > total_) {
            throw AurenError::unavailable("The model hub sent more of " + target_.name() + " than it announced.");
        }
        // A piece may straddle blocks: with 1,048,000 bytes waiting, a piece of 1,000 gives 576 to
        // fill the block, which is written, and the other 424 start the next.
        while (!piece.empty()) {
            const std::size_t count = std::min(blockSize - buffer_.size(), piece.size());
            buffer_.append(piece.substr(0, count));
            piece.remove_prefix(count);
            if (buffer_.size() == blockSize) {
                // The full block is still in the buffer when this throws; the handler in transfer
                // writes it, so a cancelled run keeps it.
                if (token.stop_requested()) throw CancellationError();
                writeBlock();
            }
        }
    }

    // Writes what is collected; a failed write leaves the file at the bytes
    // known good (DownloadFile::append), so that it stays a prefix.
    void writeBlock() {
        if (buffer_.empty()) return;
        try {
            target_.append(buffer_);
        } catch (...) {
            // The handler in transfer calls writeBlock again after a failure; an emptied buffer
            // makes that call do nothing instead of trying the same bytes twice.
            buffer_.clear();
            throw;
        }
        // Advanced only after the append returned, so the count never includes bytes that did not
        // reach the file.
        written_ += static_cast<std::int64_t>(buffer_.size());
        buffer_.clear();
        if (progress_) progress_(pinnedDownloadFraction(written_, total_));
    }

private:
    DownloadFile& target_;
    std::int64_t written_ = 0;
    std::int64_t total_ = -1;
    const Progress& progress_;
    std::string buffer_;
};

}  // namespace

void requireUsablePin(const PinnedFile& pin) {
    if (const auto problem = PinnedFiles::problem(pin)) {
        const std::string file = pin.relativePath.empty() ? std::string("the model file") : pin.fileName();
        throw AurenError::unavailable("This build of Murmel has no usable pin for " + file + " (" + *problem +
                                      "); it cannot install it.");
    }
}

void transfer(const std::filesystem::path& folder, const PinnedFile& pin, const std::string& url,
              const ModelFetch& fetch, const Phase& phase) {
    const Progress& progress = phase.progress;
    const std::stop_token& token = phase.token;
    requireUsablePin(pin);
    auto target = DownloadFile::open(folder, pin.relativePath, phase.env);
    const std::string& name = target.name();
    const auto expected = pin.pinnedSize();
    std::int64_t offset = target.length();
    // With a pinned length of 1,000, a file of 400 bytes resumes at 400, one of 1,200 starts again
    // at 0 and one of 1,000 needs no request. Without a pinned length any partial file is resumed
    // as it is, and the hub's answer settles the total.
    if (expected && offset > *expected) offset = 0;
    target.cut(offset);
    if (expected && offset == *expected) {
        if (progress) progress(1.0);
        return;
    }
    if (token.stop_requested()) throw CancellationError();

    PinnedDownloadSink sink(target, offset, progress);
    if (expected) sink.setTotal(*expected);
    std::optional<HubResponse> refused;
    // Returns whether the body is wanted. A refusal is only noted here and thrown after the fetch
    // has returned; a complete file just gets its total, which the length check at the end then
    // compares with the offset.
    const auto onResponse = [&](const HubResponse& response) {
        const auto verdict = HubResponseVerdict::judge(offset, expected, response);
        switch (verdict.kind) {
            case HubResponseVerdict::Kind::refuse: refused = response; return false;
            case HubResponseVerdict::Kind::complete: sink.setTotal(verdict.total); return false;
            case HubResponseVerdict::Kind::restart: sink.restart(); break;
            case HubResponseVerdict::Kind::append: break;
        }
        sink.setTotal(verdict.total);
        return true;
    };
    const auto onBody = [&](std::string_view piece) { sink.take(piece, token); };
    try {
        // The callbacks refer to locals of this function, so the fetch must be done with them when
        // it returns.
        fetch(ModelFetchRequest{url, offset}, onResponse, onBody, token);
    } catch (...) {
        // What arrived is a true prefix of the file: keep it for the next run.
        try {
            // A failure while saving is swallowed so that the caller sees the error that ended the
            // fetch: the inner handler has finished by then, and the rethrow passes on the outer
            // exception.
            sink.writeBlock();
            AtomicFile::flushFile(target.fd(), name, phase.env);
        } catch (...) {
        }
        throw;
    }
    sink.writeBlock();
    if (refused) {
        const std::string message = "The model hub did not send " + name + " (" + refused->summary() + ").";
        if (HubRefusal::refuses(refused->status)) throw HubRefusal(name, refused->status, message);
        throw AurenError::unavailable(message);
    }
    // Flushed before the length is judged, so a short body is still kept: 900 of 1,000 bytes throw
    // as incomplete, and the next run asks from 900.
    target.flush();
    if (sink.written() != sink.total()) throw AurenError::incomplete("The download of " + name + " stopped early.");
    if (progress) progress(1.0);
}

// Only the path changes; size and digest stay, so verify holds the copy to the same values as the
// file itself.
PinnedFile copyPin(const PinnedFile& pin) {
    PinnedFile copy = pin;
    copy.relativePath += ".copy";
    return copy;
}

void copy(const std::filesystem::path& source, const std::filesystem::path& folder, const PinnedFile& pin,
          const std::string& sizeMessage, const Phase& phase) {
    const Progress& progress = phase.progress;
    const std::stop_token& token = phase.token;
    requireUsablePin(pin);
    const std::string shown = source.filename().string();
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the check for a regular
    // file then turns it away.
    UniqueFD input(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!input) throw AurenError::io("Cannot open " + shown + ": " + systemReason(errno) + ".");
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) throw AurenError::io("Cannot read " + shown + ": " + systemReason(errno) + ".");
    if (!S_ISREG(status.st_mode)) throw AurenError::invalidInput(shown + " is not a regular file.");
    const auto size = static_cast<std::int64_t>(status.st_size);
    // Compared before the target is opened, so a source of the wrong length leaves an earlier copy
    // untouched.
    if (const auto expected = pin.pinnedSize(); expected && size != *expected) {
        throw AurenError::invalidInput(sizeMessage);
    }

    auto target = DownloadFile::open(folder, copyPin(pin).relativePath, phase.env);
    target.cut(0);
    std::vector<char> block(blockSize);
    std::int64_t copied = 0;
    while (true) {
        if (token.stop_requested()) throw CancellationError();
        // Reading at an explicit offset makes `copied` the only position, so an interrupted read
        // is simply repeated and a short one continues where it ended.
        const ssize_t count = ::pread(input.get(), block.data(), block.size(), static_cast<off_t>(copied));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw AurenError::io("Cannot read " + shown + ": " + systemReason(errno) + ".");
        }
        if (count == 0) break;
        target.append(std::string_view(block.data(), static_cast<std::size_t>(count)));
        copied += count;
        if (progress) progress(pinnedDownloadFraction(copied, size));
    }
    target.flush();
}

void promoteCopy(const std::filesystem::path& folder, const PinnedFile& pin, const SystemEnv& env) {
    auto copied = BeneathFolder::open(folder, copyPin(pin).relativePath, false, env);
    if (!copied) throw AurenError::io("Cannot find the copy of " + pin.fileName() + ".");
    const std::string finalName = pin.fileName();
    // The `false` lets the rename replace a file already at the final name. No digest is checked
    // here.
    const int error = AtomicFile::renameEntry(copied->folder.get(), copied->name, copied->folderURL,
                                              copied->folder.get(), finalName, copied->folderURL, false, finalName,
                                              env);
    if (error != 0) throw AurenError::io("Cannot move the copy of " + finalName + ": " + systemReason(error) + ".");
    AtomicFile::syncFolder(copied->folder.get(), copied->folderURL, env);
}

void verify(const std::filesystem::path& folder, const PinnedFile& pin, const std::string& damagedMessage,
            const Phase& phase) {
    const Progress& progress = phase.progress;
    requireUsablePin(pin);
    auto target = BeneathFolder::open(folder, pin.relativePath, false, phase.env);
    if (!target) throw AurenError::incomplete(damagedMessage);
    struct stat status {};
    if (::fstat(target->file.get(), &status) != 0)
        throw AurenError::io("Cannot read " + target->name + ": " + systemReason(errno) + ".");
    const auto size = static_cast<std::int64_t>(status.st_size);
    // The cheap test comes first: a file of the wrong length is rejected without being hashed. A
    // pin without a size goes straight to the digest.
    bool matches = !pin.pinnedSize() || size == *pin.pinnedSize();
    if (matches) {
        const auto algorithm = pin.sha256.empty() ? FileDigest::Algorithm::sha1 : FileDigest::Algorithm::sha256;
        const auto digest = FileDigest::of(
            target->file.get(), algorithm, target->name,
            [&](std::int64_t hashed) {
                if (progress) progress(pinnedDownloadFraction(hashed, size));
            },
            phase.token);
        // The number of hashed bytes must equal the length read earlier, which catches a file that
        // changed length in between.
        matches = digest.size == size && pinnedDownloadMatches(pin, digest);
    }
    if (matches) return;
    target->file.reset();
    // A file that is already gone counts as deleted. Any other failure is only logged, and the
    // caller still gets the damaged message below.
    if (!AtomicFile::unlinkEntry(target->folder.get(), target->name, 0, &target->folderURL, phase.env) &&
        errno != ENOENT) {
        AtomicFile::log().error("Cannot delete a damaged model file: %{public}s", {systemReason(errno)});
    } else {
        AtomicFile::fsyncFolder(target->folder.get(), target->folderURL, phase.env);
    }
    throw AurenError::incomplete(damagedMessage);
}

}  // namespace auren::PinnedDownload
