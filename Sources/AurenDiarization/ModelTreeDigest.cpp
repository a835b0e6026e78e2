/*
 * Lists a model folder as paths, sizes and SHA-256 values, and reduces such a list to one hash.
 * manifest walks the tree through treeDigestCollect, which calls itself for subfolders and appends
 * an entry for each regular file. digest turns a list into sorted text lines and hashes them, so a
 * manifest and a pinned list can be compared by one value.
 */
#include "AurenDiarization/ModelTreeDigest.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Models/BeneathFolder.hpp"
#include "AurenStorage/Models/FileDigest.hpp"

namespace auren::ModelTreeDigest {

namespace {

std::string treeDigestLower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// Lets unique_ptr close the directory on every way out, including the throws inside the loop.
struct TreeDigestDirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

void treeDigestCollect(const std::filesystem::path& root, const std::string& prefix, std::string_view skippedAtTop,
                       std::vector<PinnedFile>& into, const SystemEnv& env) {
    // An empty prefix is the root itself; root / "" would add a trailing separator to the path.
    const std::filesystem::path folder = prefix.empty() ? root : root / prefix;
    const std::unique_ptr<DIR, TreeDigestDirCloser> dir(::opendir(folder.c_str()));
    if (!dir) throw AurenError::io("Cannot list the model folder " + folder.string() + ".");
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // readdir promises no order; sorting makes the walk, and so the first error reported,
    // repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // Applies at the top level only: the same name deeper in the tree is listed.
        if (prefix.empty() && name == skippedAtTop) continue;
        const std::string relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat status {};
        // lstat does not follow links, so a link is neither a folder nor a regular file and ends
        // in the refusal below; the walk cannot leave the tree or loop through one.
        if (::lstat((folder / name).c_str(), &status) != 0) {
            throw AurenError::io("Cannot read the model file " + relative + ".");
        }
        if (S_ISDIR(status.st_mode)) {
            treeDigestCollect(root, relative, skippedAtTop, into, env);
        } else if (S_ISREG(status.st_mode)) {
            try {
                const auto file = BeneathFolder::open(root, relative, false, env);
                if (!file) throw AurenError::io("missing");
                const auto digest = FileDigest::of(file->file.get(), FileDigest::Algorithm::sha256, relative, nullptr, {});
                into.push_back(PinnedFile{relative, digest.size, digest.hex, ""});
            } catch (const AurenError&) {
                // Replaces the inner error, "missing" included, with one sentence that names the
                // file.
                throw AurenError::io("Cannot read the model file " + relative + ".");
            }
        } else {
            throw AurenError::invalidInput("The model folder contains " + relative + ", which is not a regular file.");
        }
    }
}

}  // namespace

std::string digest(const std::vector<PinnedFile>& files) {
    std::vector<std::string> lines;
    lines.reserve(files.size());
    for (const auto& file : files) {
        // The hash is lowered first, so a list recorded with upper-case hex gives the same digest.
        lines.push_back(file.relativePath + "\t" + std::to_string(file.size) + "\t" + treeDigestLower(file.sha256) +
                        "\n");
    }
    std::sort(lines.begin(), lines.end());
    SHA256 hash;
    for (const auto& line : lines) hash.update(line.data(), line.size());
    return hash.hexDigest();
}

std::vector<PinnedFile> manifest(const std::filesystem::path& folder, std::string_view skippedAtTop,
                                 const SystemEnv& env) {
    std::vector<PinnedFile> files;
    treeDigestCollect(folder, "", skippedAtTop, files, env);
    // The walk's order is not path order: folder "a" is visited before file "a.txt", giving "a/x"
    // first, but "." sorts before "/", so "a.txt" belongs ahead of "a/x".
    std::sort(files.begin(), files.end(),
              [](const PinnedFile& a, const PinnedFile& b) { return a.relativePath < b.relativePath; });
    return files;
}

}  // namespace auren::ModelTreeDigest
