#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Controller/LaunchedRecorderList.hpp"

namespace auren {

// The recorders the meeting controller launched: those whose end it has not
// been told, the vocabulary file handed to each, and the remembered list
// (pid and start time) that outlives the app, so that no new meeting starts
// while one may still run. Used on the controller's main executor only.
class RecorderLaunches {
public:
    struct Setup {
        // Where vocabulary files are handed over; empty: the per-user
        // temporary folder, made and checked at each hand-over.
        std::optional<std::filesystem::path> vocabularyDirectory{};
        std::reference_wrapper<const SystemEnv> env;
        // The remembered list; empty: kept in memory only.
        std::function<LaunchedRecorders()> load{};
        std::function<void(const LaunchedRecorders&)> save{};
    };

    explicit RecorderLaunches(Setup setup);

    // Sessions whose recorder was launched and whose end was not told.
    const std::set<std::string>& unexitedRecorders() const noexcept { return unexited_; }
    // The vocabulary file of each launched session not yet cleaned up.
    const std::map<std::string, std::filesystem::path>& vocabularyFiles() const noexcept { return vocabularyFiles_; }

    // Whether a recorder launched here, or by an earlier run of the app,
    // may still run (prunes the remembered list).
    bool mayStillRun();
    // Drops the remembered recorders that no longer run (a pid now used by
    // another process gives another start time; an entry that is not a
    // positive pid and a start time is dropped); whether any is left.
    bool prune();

    // Removes the vocabulary files left in the hand-over folder for more
    // than an hour before `now`; a folder that cannot be listed keeps them.
    void removeStaleVocabularyFiles(Date now);
    // Writes the cleaned `strings` as the session's vocabulary file, created
    // exclusively (mode 0600; a file or link of that name is never
    // replaced); none when nothing is left after cleaning.
    std::optional<std::filesystem::path> writeVocabularyFile(const std::string& sessionID,
                                                             const std::vector<std::string>& strings);
    void removeVocabularyFile(const std::string& sessionID);

    // The recorder of `sessionID` was launched, as `pid` when known: it is
    // unexited, and remembered with its start time when it has one.
    void launched(const std::string& sessionID, std::optional<std::int32_t> pid);
    // Its end was told: forgotten, its vocabulary file removed.
    void exited(const std::string& sessionID);

private:
    LaunchedRecorders load() const;
    void save(LaunchedRecorders recorders);

    const std::optional<std::filesystem::path> vocabularyDirectory_;
    const std::reference_wrapper<const SystemEnv> env_;
    const std::function<LaunchedRecorders()> load_;
    const std::function<void(const LaunchedRecorders&)> save_;

    std::set<std::string> unexited_;
    std::map<std::string, std::filesystem::path> vocabularyFiles_;
    LaunchedRecorders inMemory_;
};

}  // namespace auren
