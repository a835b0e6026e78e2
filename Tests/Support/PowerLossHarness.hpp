#pragma once

// A power loss at any instant of a storage operation, worked out instead of
// pulled: SIGKILL keeps the page cache, so only a model shows what a missing
// flush would lose.
//
// The harness runs the operation with a fault plan that lets every step
// through and watches it (FaultPlan::observe). The model is the one the
// storage layer is written against: after a power loss a folder holds the
// entries it had when it was last flushed, and a file holds the bytes it had
// when it was last flushed (nothing when it never was). Files and folders are
// known by inode and birth time, so a rename carries a file's flushed bytes
// along and a recycled inode number is a new file.

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "Support/FileHooksEnv.hpp"

namespace auren::testsupport {

// What a power loss leaves below a folder: every entry's path relative to it,
// a folder as nothing, a file as its bytes.
using PowerLossImage = std::map<std::string, std::optional<std::string>>;

class PowerLossHarness {
public:
    // Everything below `root` counts as durable when the harness is made.
    // The harness watches its own fault plan, or `plan` when given: that of
    // an environment made before the harness, for writers made with it
    // before there is a root to watch (`plan` must outlive the harness).
    explicit PowerLossHarness(const std::filesystem::path& root, FaultPlan* plan = nullptr)
        : root_(AtomicFile::canonicalPath(root)),
          plan_(plan != nullptr ? *plan : ownPlan_),
          env_(envWithHooks({.faultPlan = &plan_})) {
        plan_.observe([this](const FaultPlan::Event& event) {
            if (watching_) observe(event);
        });
        const Tree tree = look();
        rootKey_ = tree.at("").key;
        for (const auto& [relative, node] : tree) {
            folders_[node.key] = node.folder;
            if (node.folder) {
                listings_[node.key] = childrenOf(tree, relative);
            } else {
                contents_[node.key] = node.content;
            }
        }
    }

    PowerLossHarness(const PowerLossHarness&) = delete;
    PowerLossHarness& operator=(const PowerLossHarness&) = delete;

    // Runs `operation` on this thread and records the image a power loss
    // would leave after each change of a folder and each flush below the
    // root, and once more after the operation returned. The operation passes
    // the environment it is given (env()), which carries the harness's hooks
    // (FileSteps::hooks), to the file layer; work it hands to other threads
    // with that environment is watched too.
    void run(const std::function<void(const SystemEnv& env)>& operation) {
        watching_ = true;
        operation(env_);
        watching_ = false;
        images_.push_back(image());
    }

    // The harness's environment, for a writer made before the run that
    // keeps it: its steps are watched while run() runs, and only then.
    const SystemEnv& env() const noexcept { return env_; }

    // The images in the order of the instants; the last one is after the
    // operation returned.
    const std::vector<PowerLossImage>& images() const noexcept { return images_; }

private:
    struct Key {
        ino_t inode = 0;
        std::int64_t born = 0;  // birth time in nanoseconds, 0 where the file system keeps none

        auto operator<=>(const Key&) const = default;
    };
    struct Node {
        Key key;
        bool folder = false;
        std::string content;  // of a regular file
    };
    // Every entry below the root (links not followed), by relative path; "" is the root.
    using Tree = std::map<std::string, Node>;

    static Node nodeAt(const std::filesystem::path& path) {
        struct statx status {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE | STATX_BTIME, &status) != 0) {
            throw std::runtime_error("cannot look at " + path.string());
        }
        Node node;
        node.key.inode = status.stx_ino;
        if (status.stx_mask & STATX_BTIME) {
            node.key.born = status.stx_btime.tv_sec * 1'000'000'000LL + status.stx_btime.tv_nsec;
        }
        node.folder = S_ISDIR(status.stx_mode);
        if (S_ISREG(status.stx_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            node.content = bytes.str();
        }
        return node;
    }

    Tree look() const {
        Tree tree{{"", nodeAt(root_)}};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            tree.emplace(std::filesystem::relative(entry.path(), root_).string(), nodeAt(entry.path()));
        }
        return tree;
    }

    static std::map<std::string, Key> childrenOf(const Tree& tree, const std::string& folder) {
        std::map<std::string, Key> children;
        for (const auto& [relative, node] : tree) {
            if (relative.empty()) continue;
            const auto parent = std::filesystem::path(relative).parent_path().string();
            if (parent == folder) children[std::filesystem::path(relative).filename().string()] = node.key;
        }
        return children;
    }

    // Writes that run side by side report from their own threads: one at a time.
    void observe(const FaultPlan::Event& event) {
        const std::lock_guard lock(mutex_);
        const Tree tree = look();
        for (const auto& [relative, node] : tree) folders_[node.key] = node.folder;
        if (event.kind == FaultPlan::Event::Kind::folderFlushed) {
            const auto relative = relativeToRoot(event.folder);
            const auto found = relative ? tree.find(*relative) : tree.end();
            if (found != tree.end()) listings_[found->second.key] = childrenOf(tree, *relative);
        } else if (event.kind == FaultPlan::Event::Kind::fileFlushed && event.file) {
            for (const auto& [relative, node] : tree) {
                if (!node.folder && node.key.inode == event.file->inode) contents_[node.key] = node.content;
            }
        }
        images_.push_back(image());
    }

    std::optional<std::string> relativeToRoot(const std::string& folder) const {
        const auto relative = std::filesystem::path(folder).lexically_relative(root_).string();
        if (relative == ".") return std::string();
        if (relative.empty() || relative.starts_with("..")) return std::nullopt;
        return relative;
    }

    PowerLossImage image() const {
        PowerLossImage image;
        add(rootKey_, "", image);
        return image;
    }

    void add(const Key& folder, const std::string& prefix, PowerLossImage& image) const {
        const auto listing = listings_.find(folder);
        if (listing == listings_.end()) return;  // made, but never flushed: empty
        for (const auto& [name, key] : listing->second) {
            const std::string path = prefix.empty() ? name : prefix + "/" + name;
            const auto kind = folders_.find(key);
            if (kind != folders_.end() && kind->second) {
                image[path] = std::nullopt;
                add(key, path, image);
            } else {
                const auto content = contents_.find(key);
                image[path] = content != contents_.end() ? content->second : std::string();
            }
        }
    }

    std::filesystem::path root_;
    Key rootKey_;
    std::map<Key, std::map<std::string, Key>> listings_;  // each folder's entries as last flushed
    std::map<Key, std::string> contents_;                 // each file's bytes as last flushed
    std::map<Key, bool> folders_;                         // whether a node is a folder
    std::vector<PowerLossImage> images_;
    std::mutex mutex_;
    std::atomic<bool> watching_{false};
    FaultPlan ownPlan_;
    FaultPlan& plan_;
    const SystemEnv env_;
};

}  // namespace auren::testsupport
