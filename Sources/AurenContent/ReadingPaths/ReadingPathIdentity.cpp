/*
 * Turns a path into a string that can be compared byte for byte. key resolves the path, splits off
 * the last name, resolves the folder even when parts of it do not exist, asks the volume callback
 * for that folder's rules and rewrites only the name by them. The default callback reads the file
 * system type with statfs and the inode flags with an ioctl, and leaves a rule empty when they do
 * not settle it. No state is kept between calls.
 */
#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <vector>

#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

// Not every kernel header names these.
constexpr long exfatMagic = 0x2011BAB0;
// Where long has 32 bits these two become negative, as the value cast in fileSystemType does, so
// the comparison holds on either width.
constexpr long cifsMagic = static_cast<long>(0xFF534D42U);
constexpr long smb2Magic = static_cast<long>(0xFE534D42U);
constexpr long smbMagic = 0x517B;
constexpr long vfatMagic = 0x4d44;
constexpr long ext4Magic = 0xEF53;
constexpr long tmpfsMagic = 0x01021994;
constexpr unsigned caseFoldFlag = 0x40000000U;  // FS_CASEFOLD_FL

// The inode flags of a folder, none when they cannot be read.
std::optional<unsigned> folderFlags(const std::string& path) {
    const UniqueFD folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!folder) return std::nullopt;
    int flags = 0;
    if (::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
    return static_cast<unsigned>(flags);
}

std::optional<long> fileSystemType(const std::string& path) {
    struct statfs volume {};
    if (::statfs(path.c_str(), &volume) != 0) return std::nullopt;
    return static_cast<long>(volume.f_type);
}

bool foldsCase(long type) {
    return type == vfatMagic || type == exfatMagic || type == cifsMagic || type == smb2Magic || type == smbMagic;
}

// "/a/b//" gives the folder "/a" and returns "b"; "/" gives the folder "/" and an empty name; a
// bare "b" gives an empty folder, which resolvedFolder reads as ".".
std::string lastComponentTrimmed(const std::string& path, std::string& folder) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        folder = "";
        return trimmed;
    }
    folder = slash == 0 ? "/" : trimmed.substr(0, slash);
    return trimmed.substr(slash + 1);
}

// A folder that may not exist yet: its nearest existing ancestor's real path
// and the names below it, so that its key agrees with the key it gets once
// it is made.
std::string resolvedFolder(const std::string& folder) {
    if (std::optional<std::string> real = RawFilePath::shownRealPath(folder.empty() ? "." : folder)) return *real;
    std::string existing = RawFilePath::url(folder.empty() ? "." : folder);
    std::vector<std::string> missing;
    // Names are collected from the end upwards: if only /a exists of /a/b/c and its real path is
    // /x, `missing` holds c, b and the result is /x/b/c. The walk needs an absolute path to end at
    // "/".
    while (existing != "/") {
        if (std::optional<std::string> real = RawFilePath::shownRealPath(existing)) {
            existing = *real;
            break;
        }
        const std::size_t slash = existing.rfind('/');
        missing.push_back(existing.substr(slash + 1));
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    for (auto name = missing.rbegin(); name != missing.rend(); ++name)
        existing = (existing == "/" ? std::string{} : existing) + "/" + *name;
    return existing;
}

std::string transformedName(const std::string& name, ReadingPathIdentity::Rule rule,
                            const ReadingPathIdentity::NameRules& rules) {
    // A name that is not UTF-8 is bytes no fold applies to: two such names
    // are one only when their bytes are.
    if (!UTF8::isValid(name)) return name;
    // An empty optional equals neither true nor false, so doubt folds here and leaves the name
    // alone further down: with unknown rules "Notes.TXT" becomes "notes.txt" under collision and
    // stays "Notes.TXT" under exact.
    if (rule == ReadingPathIdentity::Rule::collision) {
        const std::string composed = Unicode::nfc(name);
        if (rules.caseSensitive == true) return composed;
        // Case folding can undo composition, so the folded text is composed again; otherwise names
        // that should match could keep different bytes.
        return Unicode::nfc(Unicode::caseFolded(composed));
    }
    if (rules.normalizationInsensitive == true) {
        const std::string composed = Unicode::nfc(name);
        if (rules.caseSensitive == false) return Unicode::nfc(Unicode::caseFolded(composed));
        return composed;
    }
    if (rules.caseSensitive == false) return Unicode::caseFolded(name);
    return name;
}

}  // namespace

namespace ReadingPathIdentity {

std::optional<bool> volumeCaseSensitivity(const std::string& path) {
    const std::optional<long> type = fileSystemType(path);
    if (!type) return std::nullopt;
    if (foldsCase(*type)) return false;
    // The flag decides only for these two types; a folder whose flags cannot be read stays unknown
    // and is not taken as case-sensitive.
    if (*type != ext4Magic && *type != tmpfsMagic) return std::nullopt;
    const std::optional<unsigned> flags = folderFlags(path);
    if (!flags) return std::nullopt;
    return (*flags & caseFoldFlag) == 0;
}

NameRules volumeRules(const std::string& folder) {
    NameRules rules;
    rules.caseSensitive = volumeCaseSensitivity(folder);
    if (const std::optional<unsigned> flags = folderFlags(folder); flags && (*flags & caseFoldFlag) != 0)
        rules.normalizationInsensitive = true;
    return rules;
}

std::string key(const std::string& path, Rule rule, const VolumeRules& volume) {
    const std::string real = RawFilePath::shownRealPath(path).value_or(path);
    std::string folder;
    const std::string name = lastComponentTrimmed(real, folder);
    const std::string resolved = resolvedFolder(folder);
    const std::string transformed = transformedName(name, rule, volume(resolved));
    return resolved == "/" ? "/" + transformed : resolved + "/" + transformed;
}

}  // namespace ReadingPathIdentity

}  // namespace auren
