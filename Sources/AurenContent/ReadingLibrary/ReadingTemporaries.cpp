/*
 * Finds and removes the hidden files that interrupted runs of a reading leave beside its output
 * and in its work folder. Names decide what is a candidate: the matchers take a name apart and
 * require a UUID in the right place, and unlinkOwn then checks the entry itself before it goes.
 * sweep is best effort and drops its problems, sweepJoins returns them as text, and
 * recoverPublicationAside throws, because the output must not be written while an unknown file is
 * set aside.
 */
#include "AurenContent/ReadingLibrary/ReadingTemporaries.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"
#include "AurenSynthesis/Publishing/VerifiedRemoval.hpp"

namespace auren {

namespace {

// Strips trailing slashes first so that joined paths have a single separator: "/music//" and "x"
// give "/music/x", and "/" and "x" give "/x".
std::string temporaryChild(const std::string& folder, std::string_view name) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path.append(name);
}

std::string temporaryFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The length test keeps start and end from sharing characters: "abc" does not have the ends "ab"
// and "bc", though it starts with one and ends with the other.
bool hasEnds(std::string_view name, std::string_view start, std::string_view end) {
    return name.size() >= start.size() + end.size() && name.starts_with(start) && name.ends_with(end);
}

// The part between `start` and `end` is a UUID of any run.
bool isUUIDBetween(std::string_view name, std::string_view start, std::string_view end) {
    // Strictly longer than both ends together, so there is at least one character between them to
    // parse.
    return name.size() > start.size() + end.size() && hasEnds(name, start, end) &&
           UUID::parse(name.substr(start.size(), name.size() - start.size() - end.size())).has_value();
}

bool isASCIIAlphanumeric(std::string_view text) {
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// ".invalid-<uuid>-<name>" or ".auren-<uuid>.<letters and digits>".
bool isPartTemporary(std::string_view name) {
    constexpr std::string_view invalid = ".invalid-";
    if (name.starts_with(invalid)) {
        const std::string_view rest = name.substr(invalid.size());
        // A UUID's text is 36 characters, so the hyphen sits at index 36 and a length above 37
        // leaves at least one character for the name.
        return rest.size() > 37 && rest[36] == '-' && UUID::parse(rest.substr(0, 36)).has_value();
    }
    constexpr std::string_view temporary = ".auren-";
    if (!name.starts_with(temporary)) return false;
    const std::size_t dot = name.rfind('.');
    // The prefix itself begins with a dot, so a name without an extension finds that one at index
    // 0; the test refuses it before the subtraction below could wrap around.
    if (dot < temporary.size()) return false;
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && isASCIIAlphanumeric(extension) &&
           UUID::parse(name.substr(temporary.size(), dot - temporary.size())).has_value();
}

// Problems are collected into a list that is thrown away, so one file that cannot be removed does
// not stop the others.
void unlinkOwnIn(const SystemEnv& env, const std::string& folder, const std::vector<std::string>& names,
                 bool (*matches)(std::string_view)) {
    std::vector<std::string> ignored;
    for (const std::string& name : names)
        if (matches(name)) ReadingTemporaries::unlinkOwn(env, temporaryChild(folder, name), ignored);
}

bool isManifestTemporary(std::string_view name) { return isUUIDBetween(name, ".auren-manifest-", ".tmp"); }

}  // namespace

namespace ReadingTemporaries {

// For "/music/book.m4a" and key K this is the file "book.m4a" inside the folder
// "/music/.auren-delete-K.publish". The path follows from the output and key alone, so a later run
// finds the file without any record of it.
std::string publicationAside(const std::string& output, std::string_view key) {
    const std::string folder = temporaryChild(temporaryFolderOf(output),
                                              std::string(ExclusivePublisher::removalPrefix) + std::string(key) + ".publish");
    return temporaryChild(folder, output.substr(output.rfind('/') + 1));
}

void recoverPublicationAside(const SystemEnv& env, const std::string& output, std::string_view key,
                             const ReadingLibrary::Evidence& evidence) {
    const std::string aside = publicationAside(output, key);
    const std::string folder = temporaryFolderOf(aside);
    if (!ReadingOutput::exists(folder)) return;
    if (ReadingOutput::exists(aside)) {
        // The evidence is asked before anything is deleted; a file it does not recognise may be
        // the user's own, so the run stops and the file stays.
        if (!evidence.isPartial(aside))
            throw AurenError::io(aside +
                                 " was left by an earlier try to save this reading, and it is not the reading's partly "
                                 "written file. Move it away or remove it in the file manager, then try again.");
        ExclusivePublisher::removeFile(RawFilePath::system(aside), env);
    }
    // AT_REMOVEDIR removes an empty folder and nothing more, so other contents make this fail and
    // the user is told. A folder that has vanished in the meantime is as good as removed.
    if (env.files.remove(AT_FDCWD, RawFilePath::system(folder).c_str(), AT_REMOVEDIR) != 0) {
        const int error = errno;
        if (error != ENOENT)
            throw AurenError::io(folder + ", left by an earlier try to save this reading, could not be removed: " +
                                 systemReason(error) + ". Remove it in the file manager, then try again.");
    }
}

std::optional<std::string> sweepJoins(const SystemEnv& env, const std::string& outputFolder, std::string_view key,
                                      const UUID& currentRun) {
    const std::string start = ".auren-join-" + std::string(key) + "-";
    const std::string end = "." + std::string(ReadingAudioFormat::fileExtension);
    const std::optional<std::vector<std::string>> names = RawFilePath::names(outputFolder);
    if (!names) {
        // The listing's own error: nothing runs between it and here.
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        return outputFolder + " could not be looked into: " + systemReason(error) + ".";
    }
    std::vector<std::string> problems;
    for (const std::string& name : *names) {
        // A name that is itself a join file is settled here, and the current run's own file is
        // kept because it may still be in use.
        if (const std::optional<UUID> run = joinRun(name, start, end)) {
            if (*run != currentRun) unlinkOwn(env, temporaryChild(outputFolder, name), problems);
            continue;
        }
        const std::string_view prefix = ExclusivePublisher::removalPrefix;
        if (!std::string_view(name).starts_with(prefix)) continue;
        // A removal folder is named after the file it holds, with the prefix put in front, so the
        // rest of its name serves both to identify the run and to find the file inside.
        const std::string rest = name.substr(prefix.size());
        const std::optional<UUID> run = joinRun(rest, start, end);
        if (!run || *run == currentRun) continue;
        const std::string folder = temporaryChild(outputFolder, name);
        unlinkOwn(env, temporaryChild(folder, rest), problems);
        // If unlinkOwn left the entry alone, the folder is not empty, this fails, and the reason
        // joins the problems.
        if (env.files.remove(AT_FDCWD, RawFilePath::system(folder).c_str(), AT_REMOVEDIR) != 0) {
            const int error = errno;
            if (error != ENOENT) problems.push_back(folder + " could not be removed: " + systemReason(error) + ".");
        }
    }
    if (problems.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& problem : problems) joined += (joined.empty() ? "" : " ") + problem;
    return joined;
}

// currentRun protects join files alone. Manifest and part temporaries go whatever run made them,
// so this has to be called before the current run starts to write its own.
void sweep(const SystemEnv& env, const std::string& workDirectory, const std::string& outputFolder,
           std::string_view key, const UUID& currentRun) {
    (void)sweepJoins(env, outputFolder, key, currentRun);
    if (const auto names = RawFilePath::names(workDirectory)) unlinkOwnIn(env, workDirectory, *names, isManifestTemporary);
    const std::string parts = temporaryChild(workDirectory, "parts");
    if (const auto names = RawFilePath::names(parts)) unlinkOwnIn(env, parts, *names, isPartTemporary);
}

std::optional<UUID> joinRun(std::string_view name, std::string_view start, std::string_view end) {
    if (!(name.size() > start.size() + end.size()) || !hasEnds(name, start, end)) return std::nullopt;
    const std::string_view middle = name.substr(start.size(), name.size() - start.size() - end.size());
    if (const std::optional<UUID> run = UUID::parse(middle)) return run;
    // Two UUIDs with a hyphen between them make 36 + 1 + 36 = 73 characters. The second must parse
    // as well, or the name is not a join file and is left alone.
    if (middle.size() == 73 && middle[36] == '-' && UUID::parse(middle.substr(37)))
        return UUID::parse(middle.substr(0, 36));
    return std::nullopt;
}

void unlinkOwn(const SystemEnv& env, const std::string& path, std::vector<std::string>& problems) {
    const std::string system = RawFilePath::system(path);
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link is seen as a link, fails the regular
    // file test and stays, whatever it points to.
    if (::lstat(system.c_str(), &status) != 0) {
        const int error = errno;
        if (error != ENOENT) problems.push_back(path + " could not be checked: " + systemReason(error) + ".");
        return;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::getuid()) return;
    if (env.files.remove(AT_FDCWD, system.c_str(), 0) != 0) {
        // errno is saved first, since building the message may change it. ENOENT means the file
        // went away after the check, which is the wanted result.
        const int error = errno;
        if (error != ENOENT) problems.push_back(path + " could not be removed: " + systemReason(error) + ".");
    }
}

}  // namespace ReadingTemporaries

}  // namespace auren
