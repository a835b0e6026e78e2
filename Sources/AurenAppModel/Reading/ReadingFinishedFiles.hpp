#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// A finished reading's audio book handed on without trusting its path: the
// file is opened only when it is still the one the reading made, and is
// played, shared or cut from that descriptor. Used on the main executor;
// file work runs on the worker pool.
class ReadingFinishedFiles {
public:
    struct Request {
        // Copied: it need only last the call.
        std::reference_wrapper<const SystemEnv> env;
        // "Murmel Share" in the per-user temporary folder; none: no sharing.
        std::function<std::optional<std::string>()> sharingRoot;
        // Asks the list to check its files again.
        std::function<void()> refreshFiles;
    };

    static inline constexpr const char* notTheFileItMade = "Its file is no longer the one it made.";
    static inline constexpr const char* chaptersNotKept = "Its chapters were not kept: make the reading again.";

    static std::shared_ptr<const ReadingFinishedFiles> make(Request request);

    // An open descriptor of a done reading's file when it is still the file
    // it made; otherwise an invalid one, and (for a done reading) the files
    // are checked again.
    Task<UniqueFD> open(ReadingEntry entry) const;
    // A private copy of the verified file, under its own name, in a new
    // UUID folder of this process's sharing folder; its path. Throws
    // AurenError unavailable notTheFileItMade, or the copy's error.
    Task<std::string> shareableCopy(ReadingEntry entry) const;
    // One file per chapter and a playlist in a new folder in `folder`, cut
    // from a private copy removed afterwards; the chapter folder's path.
    // Throws AurenError unavailable chaptersNotKept before any copy when the
    // reading's manifest or its duration is gone.
    Task<std::string> makeChapterFiles(ReadingEntry entry, std::string folder) const;

private:
    struct Private {};

public:
    ReadingFinishedFiles(Private, Request request) : env_(request.env.get()), request_(keptOver(std::move(request), env_)) {}

private:
    static Task<UniqueFD> openIn(std::shared_ptr<const ReadingFinishedFiles> self, ReadingEntry entry);
    static Task<std::string> copyIn(std::shared_ptr<const ReadingFinishedFiles> self, ReadingEntry entry);
    static Task<std::string> chaptersIn(std::shared_ptr<const ReadingFinishedFiles> self, ReadingEntry entry,
                                        std::string folder);

    // The request kept, its environment the copy kept beside it.
    static Request keptOver(Request request, const SystemEnv& env) {
        request.env = env;
        return request;
    }

    const SystemEnv env_;
    const Request request_;
    std::weak_ptr<const ReadingFinishedFiles> self_;
};

}  // namespace auren
