#pragma once

// A fault at every step of a writer, in the way SQLite tests its I/O: the
// operation runs once to count its steps, then once per step with that step
// failing, and after each the writer's files must still read as before the
// operation or as after it, and running the operation again must complete.
//
// The faults, each on a fresh copy of the state before:
// - error: step N of the file layer (a flush, a rename, an unlink, the open
//   of a just-made folder; FaultPlan) fails as with EIO;
// - failed call: call N of an atomic write or a checked read (making the
//   temporary file, writing its bytes, publishing it, reading a file back;
//   Hooks::failCall) fails with ENOSPC; so does, with EIO, each system call
//   a writer makes itself through its own seam (Writer::ownCalls);
// - short write: every append stops after one byte (Hooks::appendFailureAfterBytes);
// - kill: the files as they are at each instant of the run a SIGKILL could
//   hit (before each call, after each change of a folder and each flush),
//   copied aside while the run goes on; the page cache outlives a kill, so
//   this is what a process killed there leaves;
// - power loss: the files as PowerLossHarness works out a power cut at each
//   of those instants would leave them (only what was flushed).
// A run that fails must leave the state before or the state after (or one
// the writer names as in between); a run that reports success, and a power
// cut after the operation returned, must leave the state after (or one the
// writer names as another end, which is printed); an error or a failed call
// must leave no temporary file of an atomic write. After every fault a
// second run (Writer::repeat) must complete and leave the state after (and,
// for a writer that says so, no temporary file).
//
// The states compared are what `state` reads through the writer's own
// readers, so a half-written file taken for good shows as a third state (or
// as a reader's failure).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/PowerLossHarness.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

class FaultSweep {
public:
    // A writer to sweep. Every function gets the folder the files live in
    // (an empty folder for `prepare`, a copy of it for the others).
    struct Writer {
        std::string name;  // as printed
        // Makes the state before the operation.
        std::function<void(const fs::path& root)> prepare;
        // The operation; a failure is thrown. `env` carries the sweep's
        // hooks (FileSteps::hooks), to be passed to the file layer: a step
        // taken in another environment is not seen.
        std::function<void(const fs::path& root, const SystemEnv& env)> operate;
        // What a reader sees, through the writer's own readers; a failure to read is thrown.
        std::function<std::string(const fs::path& root)> state;
        // The run that follows a fault, with an environment of no hooks;
        // absent: `operate` again.
        std::function<void(const fs::path& root, const SystemEnv& env)> repeat{};
        // States a failed run may also leave, where the writer promises
        // more than one step (the words published, the labels not yet).
        std::vector<std::string> between{};
        // Other states a writer may end in, where it may do more than asked
        // when it cannot do exactly that (a scrub deleting voice data whole);
        // each time one is reached it is printed.
        std::vector<std::string> alsoAfter{};
        // A writer's own system calls, where it makes them itself: binds
        // the writer's seam so that each call first asks `fail` with its
        // name and fails with the error number it answers (0: the call goes
        // ahead), until the returned binding goes. Its calls are swept like
        // the file layer's.
        std::function<std::shared_ptr<void>(const std::function<int(const std::string& call)>& fail)> ownCalls{};
        // Whether the second run must leave no temporary file either, also
        // after a kill or a power cut: for a writer that removes what writes
        // killed midway left behind.
        bool repeatRemovesTemporaryFiles = false;
    };

    struct Counts {
        int steps = 0;            // file-layer steps of one clean run
        int calls = 0;            // atomic-write and checked-read calls of one clean run
        int errors = 0;           // runs with one step failing
        int failedCalls = 0;      // runs with one call failing
        int shortWrites = 0;      // runs whose appends were cut short
        int killPoints = 0;       // distinct states a kill leaves
        int powerLossPoints = 0;  // distinct states a power cut leaves
        int endedOtherwise = 0;   // faults after which a state of alsoAfter was reached

        int faults() const noexcept { return errors + failedCalls + shortWrites + killPoints + powerLossPoints; }
    };

    // Sweeps `writer`, reports every broken invariant as a test failure and
    // prints what it swept.
    static Counts run(const Writer& writer) { return FaultSweep(writer).sweep(); }

    // For a writer's own seam (Writer::ownCalls), where it calls the
    // system itself: tells the power-loss and kill points of the sweep
    // whose hooks `env` carries, as the file layer does, that `fd` (a file
    // or a folder) was
    // flushed ...
    static void flushed(int fd, const SystemEnv& env) {
        FaultPlan* plan = AtomicFile::hooksOf(env).faultPlan;
        struct stat status {};
        if (plan == nullptr || ::fstat(fd, &status) != 0) return;
        if (S_ISDIR(status.st_mode)) {
            plan->synced(pathOf(fd));
        } else {
            plan->fileSynced(FileIdentity::of(fd), pathOf(fd).filename().string());
        }
    }
    // ... or that the entry `name` of the folder `folder` (AT_FDCWD: a
    // path) was made, moved or removed.
    static void changed(int folder, const std::string& name, const SystemEnv& env) {
        FaultPlan* plan = AtomicFile::hooksOf(env).faultPlan;
        if (plan == nullptr) return;
        const fs::path path = folder == AT_FDCWD ? fs::absolute(name) : pathOf(folder) / name;
        plan->changed(path.parent_path(), path.filename().string());
    }

    // The one folder in `root` (a session made there).
    static fs::path onlyFolderIn(const fs::path& root) {
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.is_directory()) return entry.path();
        }
        throw std::runtime_error("no folder in " + root.string());
    }

private:
    struct Entry {
        bool folder = false;
        mode_t mode = 0600;
        std::string bytes;
    };
    // Every folder and regular file below a root, by relative path.
    using Tree = std::map<std::string, Entry>;

    explicit FaultSweep(const Writer& writer) : writer_(writer) {}

    Counts sweep() {
        cleanRun();
        if (::testing::Test::HasFatalFailure() || before_ == after_) return counts_;
        for (int step = 0; step < counts_.steps; ++step) failStep(step);
        for (std::size_t call = 0; call < calls_.size(); ++call) failCall(call, false);
        for (std::size_t call = 0; call < ownCalls_.size(); ++call) failCall(call, true);
        shortenAppends();
        killAtEveryInstant();
        cutPowerAtEveryInstant();
        std::cout << "[ FaultSweep ] " << writer_.name << ": " << counts_.steps << " steps and " << counts_.calls
                  << " calls swept, " << counts_.faults() << " faults injected (" << counts_.errors << " errors, "
                  << counts_.failedCalls << " failed calls, " << counts_.shortWrites << " short writes, "
                  << counts_.killPoints << " kill points, " << counts_.powerLossPoints << " power-loss points)";
        if (counts_.endedOtherwise > 0) std::cout << "; " << counts_.endedOtherwise << " ended in another final state";
        std::cout << std::endl;
        return counts_;
    }

    void cleanRun() {
        TemporaryFolder root;
        writer_.prepare(root.path());
        before_ = readState(root.path(), "before the operation");
        FaultPlan plan;
        std::mutex mutex;
        AtomicFile::Hooks hooks;
        hooks.faultPlan = &plan;
        hooks.failCall = [&](const std::string& call) {
            const std::lock_guard lock(mutex);
            calls_.push_back(call);
            return 0;
        };
        {
            const SystemEnv env = envWithHooks(hooks);
            const auto own = bindOwnCalls([&](const std::string& call) {
                const std::lock_guard lock(mutex);
                ownCalls_.push_back(call);
                return 0;
            });
            writer_.operate(root.path(), env);
        }
        steps_ = plan.steps();
        counts_.steps = static_cast<int>(steps_.size());
        counts_.calls = static_cast<int>(calls_.size() + ownCalls_.size());
        after_ = readState(root.path(), "after the operation");
        ASSERT_TRUE(before_ && after_) << writer_.name;
        ASSERT_NE(*before_, *after_) << writer_.name << ": the operation changes nothing a reader sees";
        ASSERT_GT(counts_.steps, 0) << writer_.name << ": the operation reaches no step of the file layer";
    }

    void failStep(int step) {
        TemporaryFolder root;
        writer_.prepare(root.path());
        FaultPlan plan(std::set<int>{step});
        const auto failure = operate(root.path(), {.faultPlan = &plan});
        if (static_cast<int>(plan.steps().size()) <= step) return;  // not reached this time
        ++counts_.errors;
        check(root.path(), "step " + std::to_string(step) + " (" + steps_[step] + ") failing", failure, true);
    }

    void failCall(std::size_t index, bool own) {
        const std::vector<std::string>& calls = own ? ownCalls_ : calls_;
        const std::string& name = calls[index];
        const auto occurrence = std::count(calls.begin(), calls.begin() + static_cast<long>(index), name);
        TemporaryFolder root;
        writer_.prepare(root.path());
        std::mutex mutex;
        long seen = 0;
        bool failed = false;
        const auto fail = [&](const std::string& call) {
            const std::lock_guard lock(mutex);
            if (call != name || seen++ != occurrence) return 0;
            failed = true;
            return own ? EIO : ENOSPC;
        };
        AtomicFile::Hooks hooks;
        if (!own) hooks.failCall = fail;
        std::optional<std::string> failure;
        {
            const auto bound = own ? bindOwnCalls(fail) : nullptr;
            failure = operate(root.path(), hooks);
        }
        if (!failed) return;
        ++counts_.failedCalls;
        check(root.path(), std::string(own ? "own call " : "call ") + std::to_string(index) + " (" + name + ") failing",
              failure, true);
    }

    void shortenAppends() {
        TemporaryFolder root;
        writer_.prepare(root.path());
        const auto failure = operate(root.path(), {.appendFailureAfterBytes = 1});
        if (!failure) return;  // nothing appended
        ++counts_.shortWrites;
        check(root.path(), "appends cut after one byte", failure, true);
    }

    void killAtEveryInstant() {
        TemporaryFolder root;
        writer_.prepare(root.path());
        std::vector<Tree> trees;
        std::mutex mutex;
        const auto look = [&] {
            const std::lock_guard lock(mutex);
            Tree tree = treeBelow(root.path());
            if (trees.empty() || !sameTree(trees.back(), tree)) trees.push_back(std::move(tree));
        };
        FaultPlan plan;
        plan.observe([&](const FaultPlan::Event&) { look(); });
        AtomicFile::Hooks hooks;
        hooks.faultPlan = &plan;
        hooks.failCall = [&](const std::string&) {
            look();
            return 0;
        };
        {
            const auto own = bindOwnCalls([&](const std::string&) {
                look();
                return 0;
            });
            operate(root.path(), hooks);
        }
        look();  // after the operation returned
        for (std::size_t at = 0; at < trees.size(); ++at) {
            TemporaryFolder copy;
            restore(trees[at], copy.path());
            ++counts_.killPoints;
            check(copy.path(), "killed at instant " + std::to_string(at), "killed", false);
        }
    }

    void cutPowerAtEveryInstant() {
        TemporaryFolder root;
        writer_.prepare(root.path());
        PowerLossHarness harness(root.path());
        harness.run([&](const SystemEnv& env) {
            const LogCapture quiet;
            const auto own = bindOwnCalls([](const std::string&) { return 0; });
            writer_.operate(root.path(), env);
        });
        const auto& images = harness.images();
        for (std::size_t at = 0; at < images.size(); ++at) {
            if (at > 0 && at + 1 < images.size() && images[at] == images[at - 1]) continue;  // seen already
            Tree tree;
            for (const auto& [path, bytes] : images[at]) {
                tree[path] = bytes ? Entry{false, 0600, *bytes} : Entry{true, 0700, {}};
            }
            TemporaryFolder copy;
            restore(tree, copy.path());
            ++counts_.powerLossPoints;
            const bool returned = at + 1 == images.size();
            check(copy.path(),
                  returned ? std::string("power cut after the operation returned")
                           : "power cut at instant " + std::to_string(at),
                  returned ? std::nullopt : std::optional<std::string>("power cut"), false);
        }
    }

    static fs::path pathOf(int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)); }

    std::shared_ptr<void> bindOwnCalls(const std::function<int(const std::string& call)>& fail) const {
        return writer_.ownCalls ? writer_.ownCalls(fail) : nullptr;
    }

    // Runs the operation with `hooks` in its environment; its failure, if any.
    std::optional<std::string> operate(const fs::path& root, const AtomicFile::Hooks& hooks) {
        const SystemEnv env = envWithHooks(hooks);
        const LogCapture quiet;
        try {
            writer_.operate(root, env);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }

    std::optional<std::string> readState(const fs::path& root, const std::string& where) {
        try {
            return writer_.state(root);
        } catch (const std::exception& error) {
            ADD_FAILURE() << writer_.name << ", " << where << ": cannot be read: " << error.what()
                          << temporaryFilesNote(root);
        }
        return std::nullopt;
    }

    // The invariant after a fault at `where`: the state before or after
    // (after when the run reported success), no temporary file left where
    // the run could clean up, and a second run completes.
    void check(const fs::path& root, const std::string& where, const std::optional<std::string>& failure,
               bool cleansUp) {
        const std::string context = writer_.name + ", " + where + (failure ? " (" + *failure + ")" : "");
        const auto seen = readState(root, where + (failure ? " (" + *failure + ")" : ""));
        if (!seen) return;
        const auto listed = [](const std::vector<std::string>& states, const std::string& state) {
            return std::find(states.begin(), states.end(), state) != states.end();
        };
        bool otherwise = listed(writer_.alsoAfter, *seen);
        if (otherwise) {
            std::cout << "[ FaultSweep ] " << context << ": ends as " << *seen << std::endl;
        } else if (!failure && *seen != *after_) {
            ADD_FAILURE() << context << ": reported success, but a reader sees\n" << *seen << "\ninstead of\n" << *after_;
        } else if (*seen != *before_ && *seen != *after_ && !listed(writer_.between, *seen)) {
            ADD_FAILURE() << context << ": a reader sees\n"
                          << *seen << "\nwhich is neither the state before\n"
                          << *before_ << "\nnor the state after\n"
                          << *after_;
        }
        if (cleansUp) {
            if (const auto left = temporaryFileBelow(root)) ADD_FAILURE() << context << ": left " << *left;
        }
        try {
            const LogCapture quiet;
            const SystemEnv env = SystemEnv::system();
            (writer_.repeat ? writer_.repeat : writer_.operate)(root, env);
        } catch (const std::exception& error) {
            ADD_FAILURE() << context << ": the second run fails: " << error.what();
            return;
        }
        const auto repeated = readState(root, where + ", then run again");
        if (writer_.repeatRemovesTemporaryFiles) {
            if (const auto left = temporaryFileBelow(root)) {
                ADD_FAILURE() << context << ": after a second run " << *left << " is left";
            }
        }
        if (repeated && !otherwise && listed(writer_.alsoAfter, *repeated)) {
            otherwise = true;
            std::cout << "[ FaultSweep ] " << context << ": run again, ends as " << *repeated << std::endl;
        }
        if (otherwise) ++counts_.endedOtherwise;
        if (repeated && *repeated != *after_ && !listed(writer_.alsoAfter, *repeated)) {
            ADD_FAILURE() << context << ": after a second run a reader sees\n"
                          << *repeated << "\ninstead of\n"
                          << *after_;
        }
    }

    // The temporary files below `root`, for a failure's message.
    static std::string temporaryFilesNote(const fs::path& root) {
        std::string note;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.front() == '.' && name.ends_with(".tmp")) {
                note += (note.empty() ? " (temporary files: " : ", ") + fs::relative(entry.path(), root).string();
            }
        }
        return note.empty() ? note : note + ")";
    }

    static std::optional<std::string> temporaryFileBelow(const fs::path& root) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.front() == '.' && name.ends_with(".tmp")) {
                return fs::relative(entry.path(), root).string();
            }
        }
        return std::nullopt;
    }

    static bool sameTree(const Tree& one, const Tree& other) {
        return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](const auto& a, const auto& b) {
            return a.first == b.first && a.second.folder == b.second.folder && a.second.mode == b.second.mode &&
                   a.second.bytes == b.second.bytes;
        });
    }

    static Tree treeBelow(const fs::path& root) {
        Tree tree;
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            struct stat status {};
            if (::lstat(it->path().c_str(), &status) != 0) continue;  // gone meanwhile
            Entry entry;
            entry.folder = S_ISDIR(status.st_mode);
            entry.mode = status.st_mode & 07777;
            if (!entry.folder && !S_ISREG(status.st_mode)) continue;
            if (!entry.folder) entry.bytes = readFile(it->path());
            tree[fs::relative(it->path(), root).string()] = std::move(entry);
        }
        return tree;
    }

    // Parents sort before their entries; folders get their modes last.
    static void restore(const Tree& tree, const fs::path& root) {
        for (const auto& [relative, entry] : tree) {
            const fs::path path = root / relative;
            if (entry.folder) {
                fs::create_directory(path);
            } else {
                std::ofstream(path, std::ios::binary) << entry.bytes;
                ::chmod(path.c_str(), entry.mode);
            }
        }
        for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
            if (it->second.folder) ::chmod((root / it->first).c_str(), it->second.mode);
        }
    }

    const Writer& writer_;
    Counts counts_;
    std::vector<std::string> steps_;
    std::vector<std::string> calls_;
    std::vector<std::string> ownCalls_;
    std::optional<std::string> before_;
    std::optional<std::string> after_;
};

}  // namespace auren::testsupport
