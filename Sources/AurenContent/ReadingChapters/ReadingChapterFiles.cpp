/*
 * Turns an audio book into a folder with one audio file per chapter and a playlist. tracks()
 * settles the ranges and file names, and both make() and madeBefore() start from it, so an earlier
 * folder is recognised by the playlist this request would write. make() fills a staging folder
 * inside the destination and renames it to its final name only when the tracks and the playlist
 * are written, so a half-made set does not appear under that name. On failure it removes the
 * staging folder and passes the failure on.
 */
#include "AurenContent/ReadingChapters/ReadingChapterFiles.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <exception>
#include <utility>

#include "AurenContent/ReadingChapters/ChapterTrackCopy.hpp"
#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::ReadingChapterFiles {

namespace {

// Trailing slashes are dropped before one is added, so "/a//" and "x" give "/a/x", while the root
// stays "/" and gives "/x".
std::string chapterFilesChild(const std::string& folder, std::string_view name) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path.append(name);
}

void chapterFilesCheckStop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// The length in bytes of the line break at `i`, 0 when there is none: the
// ASCII ones (U+000A to U+000D), U+0085, U+2028 and U+2029.
std::size_t chapterFilesBreakAt(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x0A && byte <= 0x0D) return 1;
    // In UTF-8, U+0085 is C2 85, and U+2028 and U+2029 are E2 80 A8 and E2 80 A9. The length tests
    // keep a sequence cut off at the end of the text from being read past it.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

void chapterFilesWritePlaylist(const SystemEnv& env, const std::string& path, const std::string& text) {
    const std::string system = RawFilePath::system(path);
    UniqueFD file(env.files.open(AT_FDCWD, system.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    // Takes its reason from errno, so it has to be called straight after the call that failed.
    const auto fail = [&path] { throw AurenError::io("Could not write " + path + ": " + systemReason(errno) + "."); };
    if (!file) fail();
    std::size_t written = 0;
    while (written < text.size()) {
        const auto count = env.files.write(file.get(), text.data() + written, text.size() - written);
        // A write may take only some of the bytes or be interrupted by a signal; the loop goes on
        // from what was written.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A write of zero bytes sets no errno. Without a value of its own the message would
            // give a stale reason.
            if (count == 0) errno = EIO;
            fail();
        }
        written += static_cast<std::size_t>(count);
    }
    if (env.files.fsync(file.get()) != 0) fail();
}

// Flushes the folder's entries once the chapter folder is in place; the
// files are there either way, so a failure here is no failure of the run.
void chapterFilesSyncFolder(const SystemEnv& env, const std::string& folder) {
    const UniqueFD descriptor(
        env.files.open(AT_FDCWD, RawFilePath::system(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (descriptor) env.files.fsync(descriptor.get());
}

// Moves the staging folder to the first free name; its path.
std::string chapterFilesPublish(const SystemEnv& env, const std::string& staging, const std::string& name,
                                const std::string& destination, const std::stop_token& stop) {
    chapterFilesCheckStop(stop);
    const std::string from = RawFilePath::system(staging);
    for (int number = 1; number <= lastNameSuffix; ++number) {
        const std::string candidate =
            chapterFilesChild(destination, number == 1 ? name : name + " " + std::to_string(number));
        const std::string to = RawFilePath::system(candidate);
        // RENAME_NOREPLACE tests and takes the name in one step, so two runs cannot settle on the
        // same name and an existing folder is not replaced. For "Book" the names tried are "Book",
        // "Book 2", "Book 3" and so on up to lastNameSuffix.
        if (env.files.rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            chapterFilesSyncFolder(env, destination);
            return candidate;
        }
        // Saved at once, since later calls may change errno. The two codes tested next mean that
        // the name is taken and the next number is tried; another error ends the run.
        const int error = errno;
        if (error != EEXIST && error != ENOTEMPTY)
            throw AurenError::io("Could not name the chapter files " + candidate + ": " + systemReason(error) + ".");
        if (number == lastNameSuffix) break;
        chapterFilesCheckStop(stop);
    }
    throw AurenError::io("No free name for the chapter files in " + destination + ".");
}

// The playlist's tracks under the names the folder lists, where the volume
// spells them in another normalization form.
std::vector<Track> chapterFilesAsListed(std::vector<Track> tracks, const std::string& staging) {
    // A folder that cannot be listed gives no names, and the tracks then keep the names they were
    // made with.
    const std::vector<std::string> names = RawFilePath::names(staging).value_or(std::vector<std::string>{});
    for (Track& track : tracks) {
        // Both sides are compared in NFC, so an accented letter matches whether it is stored as
        // one code point or as a letter and a combining mark. The listed spelling then goes into
        // the playlist.
        const std::string wanted = Unicode::nfc(track.fileName);
        for (const std::string& listed : names) {
            if (Unicode::nfc(listed) == wanted) {
                track.fileName = listed;
                break;
            }
        }
    }
    return tracks;
}

}  // namespace

// Keeps a chapter only if it starts before the end and later than the last one kept. Starts of 0,
// 10, 10, 5, 20 and 99 in a 60-second book leave 0, 10 and 20, which give the ranges 0 to 10, 10
// to 20 and 20 to 60. With fewer than two chapters left there is nothing to split, and the result
// is none.
std::optional<std::vector<Track>> tracks(const std::vector<AudioBookChapter>& chapters, double duration) {
    std::vector<const AudioBookChapter*> kept;
    double latest = -1;
    for (const AudioBookChapter& chapter : chapters) {
        if (chapter.start < duration && chapter.start > latest) {
            kept.push_back(&chapter);
            latest = chapter.start;
        }
    }
    if (kept.size() < 2) return std::nullopt;
    // At least two digits, more when the count needs them: 9 chapters start at "01", 120 at "001".
    // Equal widths make the names sort in reading order.
    const std::size_t width = std::max<std::size_t>(2, std::to_string(kept.size()).size());
    std::vector<Track> result;
    result.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        std::string number = std::to_string(i + 1);
        number.insert(0, width - number.size(), '0');
        Track track;
        track.title = kept[i]->title;
        // The first track starts at 0 even when its chapter starts later, so audio before the
        // first chapter is not lost.
        track.start = i == 0 ? 0 : kept[i]->start;
        track.end = i + 1 < kept.size() ? kept[i + 1]->start : duration;
        // The number leads both the wanted name and the fallback, so chapters with the same title
        // still ask for different names.
        track.fileName = ReadingOutput::fileName(number + " " + kept[i]->title, number + " Chapter", 255);
        result.push_back(std::move(track));
    }
    return result;
}

// Puts one space between the non-empty stretches of text, so "A\r\nB" gives "A B" and breaks at
// either end leave nothing behind. A playlist is read line by line, and a break inside a title
// would start a false entry.
std::string oneLine(std::string_view text) {
    std::string line;
    std::size_t begin = 0;
    const auto take = [&](std::size_t end) {
        if (end > begin) {
            if (!line.empty()) line.push_back(' ');
            line.append(text.substr(begin, end - begin));
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = chapterFilesBreakAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        take(i);
        i += length;
        begin = i;
    }
    take(text.size());
    return line;
}

// Halves round away from zero: a track from 10 to 22.5 seconds is listed as 13.
std::int64_t listedSeconds(const Track& track) { return static_cast<std::int64_t>(std::llround(track.end - track.start)); }

std::string playlist(std::string_view title, const std::vector<Track>& tracks) {
    std::string text = "#EXTM3U\n#PLAYLIST:" + oneLine(title) + "\n";
    for (const Track& track : tracks) {
        text += "#EXTINF:" + std::to_string(listedSeconds(track)) + "," + oneLine(track.title) + "\n";
        // The file name is written unchanged because it has to match the name in the folder.
        text += track.fileName + "\n";
    }
    return text;
}

namespace {

// The chapter folder's name for the book's title.
std::string chapterFilesName(const Request& request) {
    std::string name = ReadingOutput::fileName(request.title, std::string("Reading"), 255);
    // A title such as "Book.m4a" gives the folder "Book". The length test keeps a name that is
    // nothing but the ending from becoming empty.
    if (name.size() > 4 && name.ends_with(".m4a")) name.resize(name.size() - 4);
    return name;
}

// The bytes of the regular file at `path` (not a link), at most `limit` + 1
// of them; none when it cannot be read.
std::optional<std::string> chapterFilesRead(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting when the path is a pipe. The type is then checked on
    // the open descriptor, so it is that of the very file being read.
    const UniqueFD file(::open(RawFilePath::system(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // The extra byte lets a caller tell a file longer than the limit from one that just fits.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t count = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::optional<std::string> madeBefore(const Request& request) {
    if (!request.reuseMade) return std::nullopt;
    const std::optional<std::vector<Track>> made = tracks(request.chapters, request.duration);
    if (!made) return std::nullopt;
    const std::string name = chapterFilesName(request);
    // The playlist holds the title, the order, the rounded lengths and the file names, so
    // comparing it in NFC stands in for comparing the request itself.
    const std::string expected = Unicode::nfc(playlist(request.title, *made));
    for (int number = 1; number <= lastNameSuffix; ++number) {
        const std::string candidate =
            chapterFilesChild(request.destination, number == 1 ? name : name + " " + std::to_string(number));
        struct stat status {};
        // chapterFilesPublish hands out the names in this same order, so the search ends at the
        // first one that cannot be looked up.
        if (::stat(RawFilePath::system(candidate).c_str(), &status) != 0) return std::nullopt;
        if (!S_ISDIR(status.st_mode)) continue;
        // Twice the expected size leaves room for a decomposed spelling, which takes more bytes:
        // an "é" has two in NFC and three when decomposed.
        const std::optional<std::string> listed =
            chapterFilesRead(chapterFilesChild(candidate, playlistName), expected.size() * 2);
        if (!listed || Unicode::nfc(*listed) != expected) continue;
        const std::vector<Track> onDisk = chapterFilesAsListed(*made, candidate);
        // A matching playlist is not enough: the folder counts only if every track is there as a
        // regular file with something in it.
        const bool whole = std::all_of(onDisk.begin(), onDisk.end(), [&](const Track& track) {
            struct stat file {};
            return ::stat(RawFilePath::system(chapterFilesChild(candidate, track.fileName)).c_str(), &file) == 0 &&
                   S_ISREG(file.st_mode) && file.st_size > 0;
        });
        if (whole) return candidate;
    }
    return std::nullopt;
}

std::string make(const SystemEnv& env, const Request& request, const std::stop_token& stop) {
    const std::optional<std::vector<Track>> made = tracks(request.chapters, request.duration);
    if (!made) throw AurenError::invalidInput("This reading has no chapters to make files of.");
    // Looked for before anything is created, so reusing an earlier folder leaves the destination
    // unchanged.
    if (std::optional<std::string> before = madeBefore(request)) return *before;
    const std::string name = chapterFilesName(request);

    // The random name keeps runs apart. The folder lies in the destination itself because the
    // final rename cannot cross file systems.
    const std::string stagingName = std::string(stagingPrefix) + UUID::random().uuidString();
    const std::string staging = chapterFilesChild(request.destination, stagingName);
    RawFilePath::makeFolders(env.files, request.destination);
    if (env.files.makeFolder(AT_FDCWD, RawFilePath::system(staging).c_str(), 0700) != 0)
        throw AurenError::io("Could not create " + staging + ": " + systemReason(errno) + ".");

    // The failure is kept and handled after the try block, because the clean-up can throw too and
    // both reasons may then be needed.
    std::exception_ptr failure;
    try {
        const auto total = static_cast<std::int64_t>(made->size());
        std::int64_t copied = 0;
        for (const Track& track : *made) {
            chapterFilesCheckStop(stop);
            ChapterTrackCopy::Request copy;
            copy.book = request.book;
            copy.destination = chapterFilesChild(staging, track.fileName);
            // The end of one track and the start of the next come from the same number and are
            // rounded alike, so the ranges meet exactly, without a gap or an overlap.
            copy.start = std::llround(track.start * static_cast<double>(exportTimeScale));
            copy.end = std::llround(track.end * static_cast<double>(exportTimeScale));
            copy.title = track.title;
            copy.album = request.title;
            copy.artist = request.author;
            // The time limit starts anew for each chapter; it does not cover the whole run.
            copy.deadline = env.bootNow() + request.timeout;
            ChapterTrackCopy::copy(env, copy, stop);
            // Called once a chapter's file is finished: three chapters report 1 of 3, 2 of 3 and 3
            // of 3.
            if (request.done) request.done(++copied, total);
        }
        // Written after the tracks, because their names are read back from the staging folder.
        chapterFilesWritePlaylist(env, chapterFilesChild(staging, playlistName),
                                  playlist(request.title, chapterFilesAsListed(*made, staging)));
        chapterFilesCheckStop(stop);
        return chapterFilesPublish(env, staging, name, request.destination, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        AtomicFile::removeTree({stagingName}, RawFilePath::system(request.destination), env);
    } catch (...) {
        // When the folder cannot be removed, the error is an io one whatever the first failure
        // was, a stop included, and its text carries both reasons and the path left behind.
        throw AurenError::io(errorDescription(failure) + " Its unfinished folder is left at " + staging + ": " +
                             errorDescription(std::current_exception()));
    }
    std::rethrow_exception(failure);
}

Task<std::string> makeOffMain(const SystemEnv& env, Request request) {
    // Only the address of the environment goes into the work, so the environment must outlive the
    // task. The request is moved in and belongs to it.
    const SystemEnv* const environment = &env;
    Task<std::string> work = offMain([environment, request = std::move(request)](std::stop_token stop) {
        return make(*environment, request, stop);
    });
    co_return co_await std::move(work);
}

}  // namespace auren::ReadingChapterFiles
