/*
 * Reads the hub's tree listing into expected files, decides which listed paths belong to a pack,
 * and compares a folder on disk with what was promised or recorded. There are two checks of
 * different cost: looksComplete compares types and sizes with an inventory taken earlier, while
 * problems also reads the contents and compares digests with the listing. Both use lstat, so a
 * symbolic link never counts as a file of the pack. What problems returns can be passed straight
 * to remove, as both take paths relative to the same folder. Nothing is cached between calls.
 */
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"

namespace auren {

namespace {

std::optional<std::int64_t> packFilesInteger(const JSONReader& object, std::string_view key) {
    return object.optional<std::int64_t>(key);
}

// Chooses the digest by how the repository stores the file. For a large file kept in LFS, the
// entry's own oid covers only the small pointer file, so the SHA-256 inside "lfs" is taken; for
// other files the oid is git's blob hash of the content itself.
NaturalVoicePackFiles::Expected packFilesExpected(const JSONReader& entry) {
    NaturalVoicePackFiles::Expected expected;
    expected.path = entry.required<std::string>("path");
    const std::optional<JSONReader> lfs = entry.find("lfs");
    if (lfs) {
        const std::optional<std::int64_t> lfsSize = packFilesInteger(*lfs, "size");
        // The size inside "lfs" wins, then the entry's own, then 0: with no lfs size and an outer
        // size of 12 the result is 12. A size of 0 matches only an empty file in the later checks.
        expected.size = lfsSize ? *lfsSize : packFilesInteger(entry, "size").value_or(0);
        expected.sha256 = lfs->optional<std::string>("oid");
    } else {
        expected.size = packFilesInteger(entry, "size").value_or(0);
        expected.gitBlobSHA1 = entry.optional<std::string>("oid");
    }
    return expected;
}

// The pieces of a path between slashes, empty ones dropped.
std::vector<std::string_view> packFilesPieces(std::string_view path) {
    // The pieces are views into `path`, so they must not outlive the text it points to.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) pieces.push_back(path.substr(start, end - start));
        // After the last piece `end` is the path's size, so this step goes past it and ends the
        // loop. For "a//b" start runs 0, 2, 3, 5: "a" is kept, the empty piece at 2 is dropped,
        // "b" is kept.
        start = end + 1;
    }
    return pieces;
}

// `from` is the index where "constants_bin" must stand: 2 for a path from the repository's top, 0
// for one relative to the language folder. Exactly one piece may follow, and a bare ".safetensors"
// is refused because it leaves no voice name.
bool packFilesIsVoiceFile(const std::vector<std::string_view>& pieces, std::size_t from) {
    return pieces.size() == from + 2 && pieces[from] == "constants_bin" && pieces[from + 1].ends_with(".safetensors") &&
           pieces[from + 1].size() > std::string_view(".safetensors").size();
}

// Lowering A to F is enough for hexadecimal, and other characters stay as they are and simply fail
// the comparison.
std::string packFilesLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The digest of `prefix` then the file's bytes, in lower-case hexadecimal.
std::string packFilesDigest(const std::filesystem::path& url, const EVP_MD* algorithm, std::string_view prefix) {
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw AurenError::io("Cannot read " + url.string() + ": " + systemReason(errno) + ".");
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Closes the descriptor and returns the error for the caller to throw. The reason is an
    // argument, so systemReason(errno) is worked out before close can change errno.
    const auto fail = [&url, fd](const std::string& reason) {
        ::close(fd);
        return AurenError::io("Cannot read " + url.string() + ": " + reason + ".");
    };
    if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), prefix.data(), prefix.size()) != 1) {
        throw fail("the digest could not be started");
    }
    std::vector<unsigned char> buffer(NaturalVoicePackFiles::digestChunk);
    while (true) {
        const ssize_t read = ::read(fd, buffer.data(), buffer.size());
        if (read < 0) {
            // A signal interrupted the call before it read anything; the same read is tried again.
            if (errno == EINTR) continue;
            throw fail(systemReason(errno));
        }
        if (read == 0) break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(read)) != 1) {
            throw fail("the digest failed");
        }
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        // The descriptor is already closed here, so `fail`, which would close it a second time, is
        // not used.
        throw AurenError::io("Cannot read " + url.string() + ": the digest failed.");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, then the low half, so each byte gives two digits: 0x0A becomes "0a".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace

// Works in three passes: the page is decoded whole, then each path is checked, folders and
// unwanted entries included, and only then are entries moved out. A single bad path therefore
// refuses the page before `wanted` sees any of it.
std::vector<NaturalVoicePackFiles::Expected> NaturalVoicePackFiles::files(
    std::string_view listing, const std::function<bool(std::string_view)>& wanted) {
    const nlohmann::json document = AurenJSON::parse(listing);
    const JSONReader reader(document);
    std::vector<std::pair<std::string, Expected>> entries;
    for (const JSONReader& entry : reader.elements()) {
        entries.emplace_back(entry.required<std::string>("type"), packFilesExpected(entry));
    }
    for (const auto& [type, expected] : entries) {
        if (!isPlainRelative(expected.path)) {
            throw AurenError::unavailable("The natural voices' listing has an unsafe path: " + expected.path);
        }
    }
    std::vector<Expected> kept;
    for (auto& [type, expected] : entries) {
        if (type == "file" && wanted(expected.path)) kept.push_back(std::move(expected));
    }
    return kept;
}

std::string NaturalVoicePackFiles::languageSubdirectory(NaturalVoicePack pack) {
    return "v2.1/" + std::string(naturalVoicePackEngineLanguage(pack));
}

std::filesystem::path NaturalVoicePackFiles::languageFolder(const std::filesystem::path& base, NaturalVoicePack pack) {
    return base / repositoryPath / languageSubdirectory(pack);
}

std::vector<std::string> NaturalVoicePackFiles::rootFiles(NaturalVoicePack) { return {}; }

bool NaturalVoicePackFiles::wanted(std::string_view path) {
    const std::vector<std::string_view> pieces = packFilesPieces(path);
    if (pieces.size() < 3 || pieces[0] != "v2.1") return false;
    bool language = false;
    // The language folder of any pack passes, not just that of the pack being fetched; the address
    // that the listing is asked from narrows it to one.
    for (const NaturalVoicePack pack : naturalVoicePacks) language = language || pieces[1] == naturalVoicePackEngineLanguage(pack);
    if (!language) return false;
    // Three pieces can only be one of the engine's own files, as in "v2.1/english/config.json";
    // longer paths have to be voice files.
    if (pieces.size() == 3) return pieces[2] == weightsFile || pieces[2] == tokenizerFile || pieces[2] == configFile;
    return packFilesIsVoiceFile(pieces, 2);
}

// Takes a path relative to the language folder. One that still carries "v2.1/<language>/" has too
// many pieces and gives false, so callers strip that part first.
bool NaturalVoicePackFiles::isUnofferedVoice(std::string_view path, NaturalVoicePack pack) {
    const std::vector<std::string_view> pieces = packFilesPieces(path);
    if (!packFilesIsVoiceFile(pieces, 0)) return false;
    std::string_view name = pieces[1];
    name.remove_suffix(std::string_view(".safetensors").size());
    for (const NaturalVoice& voice : NaturalVoiceCatalog::offered()) {
        // Pack and name must both match, so a voice offered only in another pack counts as not
        // offered in this one.
        if (voice.pack == pack && voice.name == name) return false;
    }
    return true;
}

std::map<std::string, std::int64_t> NaturalVoicePackFiles::inventory(const std::filesystem::path& base,
                                                                     NaturalVoicePack pack) {
    std::map<std::string, std::int64_t> files;
    const std::filesystem::path folder = languageFolder(base, pack).lexically_normal();
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(folder, error);
    // A folder that cannot be opened gives an empty inventory, which looksComplete refuses.
    if (error) return files;
    for (const std::filesystem::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) return {};
        std::error_code statusError;
        const std::filesystem::file_status status = walk->symlink_status(statusError);
        // symlink_status looks at the link itself, so links are left out. Folders get no entry
        // either, but the walk still goes into them.
        if (statusError || !std::filesystem::is_regular_file(status)) continue;
        const std::string key = walk->path().lexically_relative(folder).generic_string();
        if (key.empty() || key.starts_with("..") || isUnofferedVoice(key, pack)) continue;
        std::error_code sizeError;
        const std::uintmax_t size = walk->file_size(sizeError);
        // A size that cannot be read is recorded as 0, which looksComplete then refuses unless the
        // file really is empty.
        files[key] = sizeError ? 0 : static_cast<std::int64_t>(size);
    }
    return files;
}

bool NaturalVoicePackFiles::looksComplete(const std::filesystem::path& base, NaturalVoicePack pack,
                                          const std::map<std::string, std::int64_t>& files) {
    // Without this, an empty inventory would pass the loop below with nothing checked.
    if (files.empty()) return false;
    const std::filesystem::path folder = languageFolder(base, pack);
    for (const auto& [key, size] : files) {
        struct stat status {};
        if (::lstat((folder / key).c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != size) {
            return false;
        }
    }
    return true;
}

bool NaturalVoicePackFiles::isPlainRelative(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        // Pieces are compared whole, so "..a" passes while "a/../b" does not. A trailing slash, as
        // in "a/", leaves an empty last piece and is refused too.
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::vector<std::string> NaturalVoicePackFiles::problems(const std::vector<Expected>& expected,
                                                         const std::filesystem::path& folder) {
    std::vector<std::string> failed;
    for (const Expected& file : expected) {
        const std::filesystem::path url = folder / file.path;
        struct stat status {};
        bool intact = ::lstat(url.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == file.size;
        try {
            // Already known to be missing or of another type or size: no content is read.
            if (!intact) {
            } else if (file.sha256) {
                intact = sha256(url) == packFilesLower(*file.sha256);
            } else if (file.gitBlobSHA1) {
                // The size goes into the hashed prefix; it was found equal to the size on disk
                // just above, so it describes the bytes being read.
                intact = gitBlobSHA1(url, file.size) == packFilesLower(*file.gitBlobSHA1);
            } else {
                intact = false;
            }
        } catch (const AurenError&) {
            // A file that cannot be read is listed as damaged instead of ending the check of the
            // remaining files.
            intact = false;
        }
        if (!intact) failed.push_back(file.path);
    }
    return failed;
}

// Tries all the paths before it throws, so one stubborn file does not keep the others from being
// deleted.
void NaturalVoicePackFiles::remove(const std::vector<std::string>& paths, const std::filesystem::path& folder,
                                   const SystemEnv& env) {
    std::vector<std::string> failed;
    for (const std::string& path : paths) {
        const std::filesystem::path url = folder / path;
        if (env.files.remove(AT_FDCWD, url.c_str(), 0) != 0 && errno != ENOENT) failed.push_back(path);
    }
    if (failed.empty()) return;
    std::string named;
    for (std::size_t i = 0; i < failed.size() && i < 3; ++i) named += (i == 0 ? "" : ", ") + failed[i];
    throw AurenError::io("Damaged natural voice files could not be removed (" + named + "). Delete " +
                         folder.string() + ", then try again.");
}

std::string NaturalVoicePackFiles::sha256(const std::filesystem::path& url) {
    return packFilesDigest(url, EVP_sha256(), {});
}

std::string NaturalVoicePackFiles::gitBlobSHA1(const std::filesystem::path& url, std::int64_t size) {
    // Git hashes "blob", a space, the size in decimal and a NUL ahead of the content; for 12 bytes
    // the prefix is 8 bytes long. The NUL is pushed on its own because one inside a literal would
    // end the string there.
    std::string prefix = "blob " + std::to_string(size);
    prefix.push_back('\0');
    return packFilesDigest(url, EVP_sha1(), prefix);
}

}  // namespace auren
