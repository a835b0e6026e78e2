#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapter.hpp"

// A finished audio book cut into one file per chapter, copies of its
// stretches made without re-encoding, with an M3U8 playlist that lists them
// in order, all in a new folder named after the book beside it (or in a
// folder the user chose). The files are made in a hidden staging folder that
// gets its final name in one move at the end; a run that fails leaves
// nothing behind and never touches the audio book.
namespace auren::ReadingChapterFiles {

// The time limit for copying one chapter, which both callers pass.
inline constexpr std::chrono::seconds trackTimeout{600};
// The hidden working folder while the files are made.
inline constexpr std::string_view stagingPrefix = ".auren-chapters-";
inline constexpr std::string_view playlistName = "Playlist.m3u8";
// The highest number tried after the folder's name when it is taken.
inline constexpr int lastNameSuffix = 999;
// The time scale a track's start and end are handed to the copy in.
inline constexpr std::int64_t exportTimeScale = 44100;

// One chapter file.
struct Track {
    // The chapter's title as the chapter marks have it.
    std::string title;
    // Seconds from the start of the audio book.
    double start = 0;
    double end = 0;
    // The file's name in the chapter folder, ".m4a" included.
    std::string fileName;

    bool operator==(const Track&) const = default;
};

// The tracks of the marks: a mark is kept when it starts before `duration`
// and after the last kept one (repeats and marks going back dropped); none
// when fewer than two are kept. Each track runs to the next kept mark (the
// last to `duration`), the first from 0; its file is named "<nn> <title>"
// (nn its number, at least two digits, as many as the count needs), or
// "<nn> Chapter" when the title gives no usable name.
std::optional<std::vector<Track>> tracks(const std::vector<AudioBookChapter>& chapters, double duration);

// The text on one line: split at every line break, the empty pieces
// dropped, the rest joined by one space.
std::string oneLine(std::string_view text);

// A track's length in whole seconds, halves away from zero.
std::int64_t listedSeconds(const Track& track);

// "#EXTM3U", "#PLAYLIST:<title>", then for each track "#EXTINF:<seconds>,
// <title>" and its file name; every line ends in a line feed.
std::string playlist(std::string_view title, const std::vector<Track>& tracks);

// What chapter files are made from.
struct Request {
    // The published audio book.
    std::string book;
    // The book's title: the folder's name and each file's album.
    std::string title;
    // Each file's artist; none: no artist item.
    std::optional<std::string> author{};
    std::vector<AudioBookChapter> chapters{};
    // Seconds of audio in the book.
    double duration = 0;
    // The folder the chapter folder is made in.
    std::string destination;
    // The limit for copying one chapter.
    BootClock::duration timeout = trackTimeout;
    // Told (chapters done, chapters in all) after each copy, on the thread
    // that makes the files.
    std::function<void(std::int64_t done, std::int64_t total)> done{};
    // For a resumed reading, whose book may have its chapter files already:
    // a folder of the book's names (see make) whose playlist is this book's
    // and that holds every track is the answer, and nothing is made.
    bool reuseMade = false;
};

// The folder of chapter files made for this request before, when
// `request.reuseMade`: the first of the book's names (the name, then " 2" …)
// whose playlist is the one make would write and that holds each track's
// file. None when there is none (the first free name ends the search).
std::optional<std::string> madeBefore(const Request& request);

// Makes the chapter folder and returns its path (madeBefore's when there is
// one): the tracks (invalidInput
// "This reading has no chapters to make files of." when there are none,
// nothing written), the staging folder ".auren-chapters-<UUID>" in the
// destination, each track copied in order under the time limit (io
// "Copying a chapter did not finish in time."), the playlist, then the
// staging folder moved to the book's name, or that name with " 2" … " 999"
// when taken (io "No free name for the chapter files in <destination>.").
// CancellationError when `stop` is asked before a track, after the playlist
// or between names. Every failure once the staging folder exists removes it;
// when that fails too: io "<failure> Its unfinished folder is left at
// <staging>: <reason>".
std::string make(const SystemEnv& env, const Request& request, const std::stop_token& stop = {});

// make off the awaiting task's executor, stopped by cancelling the task.
// `env` outlives the task.
Task<std::string> makeOffMain(const SystemEnv& env, Request request);

}  // namespace auren::ReadingChapterFiles
