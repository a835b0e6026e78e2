#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Models/BeneathFolder.hpp"

namespace auren {

// A model file being filled in order below a staging folder, as a download
// or a copy writes it: opened as BeneathFolder opens it (no link and no ".."
// followed; missing folders 0700 with each creation flushed in its parent,
// the file 0600), cut to where the next byte goes, appended to through the
// storage layer's write step and flushed with its folder. Its bytes on disk
// always stay a prefix of what was appended.
class DownloadFile {
public:
    // Opens or makes `relativePath` below the existing folder `folder`;
    // refusals and failures as BeneathFolder::open's. Every step of the file
    // is made through the file steps of `env`.
    static DownloadFile open(const std::filesystem::path& folder, std::string_view relativePath, const SystemEnv& env);

    const std::string& name() const noexcept { return target_.name; }
    int fd() const noexcept { return target_.file.get(); }

    // The bytes the file holds now: "Cannot read <name>: <reason>.".
    std::int64_t length() const;

    // Cuts the file to `length` and puts the write position there:
    // "Cannot write <name>: <reason>.".
    void cut(std::int64_t length);

    // Writes all of `bytes` at the write position. A failed write cuts the
    // file back to where it started, so that it stays a prefix:
    // "Cannot write <name>: <reason>.".
    void append(std::string_view bytes);

    // Flushes the file, then its folder (its creation):
    // "Cannot save <name>: <reason>." or "Cannot save folder <name>: <reason>.".
    void flush();

private:
    DownloadFile(BeneathFolder target, const SystemEnv& env) : target_(std::move(target)), env_(env) {}

    BeneathFolder target_;
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
