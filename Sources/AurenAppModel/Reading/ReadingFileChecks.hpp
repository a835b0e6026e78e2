#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AurenAppModel/Reading/ReadingFileProblem.hpp"
#include "AurenAppModel/Reading/ReadingListState.hpp"
#include "AurenAppModel/Reading/ReadingListWrites.hpp"
#include "AurenContent/ReadingLibrary/ReadingFileVersion.hpp"
#include "AurenContent/ReadingLibrary/ReadingOutputStatus.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

// Checks that each finished reading's audio file is still the one it made:
// one pass at a time reads every file's status off the main executor; a
// file found under another identity is hashed (one at a time, in list
// order) and, when its content is the recorded one, adopted. Requests made
// during a pass fold into one more pass. Used on the main executor.
class ReadingFileChecks : public std::enable_shared_from_this<ReadingFileChecks> {
public:
    using FileProblem = ReadingFileProblem;

    // The file of a finished reading found in place, and its size.
    struct FinishedFile {
        std::string url;
        std::optional<std::int64_t> size;

        bool operator==(const FinishedFile&) const = default;
    };

    static constexpr std::string_view unreadableReason =
        "its file could not be read to check it; it is checked again when you come back to this window";

    using StatusStep = std::function<ReadingLibrary::FileStatus(const ReadingEntry& entry)>;
    using RevalidateStep = std::function<ReadingLibrary::Revalidation(
        const ReadingEntry& entry, const ReadingLibrary::FileVersion& found, const std::function<bool()>& isCancelled)>;

    struct Request {
        std::shared_ptr<Executor> main;
        std::shared_ptr<ReadingListState> state;
        std::shared_ptr<ReadingListWrites> writes;
        std::function<void()> changed;
        // Default: ReadingLibrary::fileStatus / revalidate. Both run off the
        // main executor and must be thread-safe.
        StatusStep status{};
        RevalidateStep revalidate{};
    };

    static std::shared_ptr<ReadingFileChecks> make(Request request);
    ReadingFileChecks(const ReadingFileChecks&) = delete;
    ReadingFileChecks& operator=(const ReadingFileChecks&) = delete;

    // Asks for a pass; returns at once.
    void refreshFiles();
    // None when no problem is known (also before the first pass).
    std::optional<FileProblem> fileProblem(const ReadingEntry& entry) const;
    // Only when the last pass found the recorded file in place.
    std::optional<FinishedFile> finishedFile(const ReadingEntry& entry) const;
    // A reading left the list.
    void forget(const UUID& id);
    // A pass runs or is due.
    bool isChecking() const noexcept { return running_; }

private:
    explicit ReadingFileChecks(Request request);

    static Task<void> run(std::shared_ptr<ReadingFileChecks> self);
    static Task<void> checkFiles(std::shared_ptr<ReadingFileChecks> self);
    bool current(const ReadingEntry& snapshot) const;
    void prune();
    void changed() const;

    const std::weak_ptr<Executor> main_;
    const std::shared_ptr<ReadingListState> state_;
    const std::shared_ptr<ReadingListWrites> writes_;
    const std::function<void()> changed_;
    const StatusStep status_;
    const RevalidateStep revalidate_;
    std::unordered_map<UUID, ReadingLibrary::FileStatus> files_;
    // The one check task runs (it holds this object, not the other way
    // round, so that a task its executor drops takes nothing with it).
    bool running_ = false;
    bool filesCheckAgain_ = false;
    std::unordered_map<UUID, ReadingLibrary::FileVersion> checksummed_;
    std::unordered_set<UUID> checksumming_;
    std::unordered_map<UUID, ReadingLibrary::FileVersion> unreadable_;
};

}  // namespace auren
