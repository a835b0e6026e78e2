/*
 * Tests the tool's read command, from the refusals and the printed plan to finished audio books,
 * interruption, resuming and playback. A plain case calls Desk::murmel and looks at the finished
 * run; a case that needs a signal starts a ToolProcess, waits until renderingBegan or
 * LoopbackPort::connected says the work is under way, and signals then. Books are judged by
 * opening them with libavformat, not by their names. The printed paths matter as much as the
 * files, because later steps take a path from the output to open a book or resume a reading.
 */
#include "AurenCLI/Commands/Read/Read.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCLI/Commands/Read/ReadSource.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace ReadTests {

namespace fs = std::filesystem;
using testsupport::runMurmel;
using testsupport::ToolProcess;

// A folder of its own for each run: the support folder (and its Readings),
// the cache folder (and the playback lock), the documents.
struct Desk {
    testsupport::TemporaryFolder root;
    // Symbolic links are resolved first, so paths built here can be compared with the ones the
    // tool prints. The order of the members matters: the folder must exist before canonical is
    // called, and support and cache are built from base.
    fs::path base = fs::canonical(root.path());
    fs::path support = base / "support";
    fs::path cache = base / "cache";

    std::map<std::string, std::string> environment() const {
        return {{"AUREN_SUPPORT_DIR", support.string()}, {"XDG_CACHE_HOME", cache.string()},
                {"XDG_DATA_HOME", (base / "data").string()}};
    }
    fs::path write(const std::string& name, const std::string& text) const {
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before the path is returned. Binary mode keeps bytes such as those of book.epub
        // unchanged.
        std::ofstream(base / name, std::ios::binary) << text;
        return base / name;
    }
    testsupport::ToolRun murmel(std::vector<std::string> arguments, const std::string& input = "") const {
        arguments.insert(arguments.begin(), "read");
        return runMurmel(arguments, environment(), input);
    }
    fs::path readings() const { return support / "Readings"; }
};

// The environment a web page loads in as these tests run: Chromium's own
// sandbox cannot start as root, and Qt's objects trip ASan's type check.
std::map<std::string, std::string> webEnvironment(const Desk& desk) {
    std::map<std::string, std::string> environment = desk.environment();
    if (::geteuid() == 0) environment["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options that are already set stay, with this one joined by a colon: a=1 becomes
    // a=1:new_delete_type_mismatch=0. The sanitizer reads from left to right, so the later value
    // counts.
    environment["ASAN_OPTIONS"] = std::string(asan ? std::string(asan) + ":" : "") + "new_delete_type_mismatch=0";
    return environment;
}

// A port of 127.0.0.1 that takes connections and never answers them; closed
// at once with `listening` false, so that connections to it are refused.
struct LoopbackPort {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;

    // The port in the address is left at zero, so the kernel picks a free one and getsockname
    // reads it back. A fixed number could collide with another process.
    explicit LoopbackPort(bool listening) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a loopback port");
        port = ntohs(address.sin_port);
        // The kernel completes connections on a listening socket by itself, so a client connects
        // and then waits for an answer that never comes. In the other branch the port number is
        // kept but nobody listens.
        if (listening) {
            ::listen(fd, 8);
        } else {
            ::close(fd);
            // Marks the descriptor as closed, so the destructor does not close the number a second
            // time, when it may already belong to another file.
            fd = -1;
        }
    }
    ~LoopbackPort() {
        if (fd >= 0) ::close(fd);
    }
    std::string address() const { return "https://127.0.0.1:" + std::to_string(port) + "/article"; }
    // A connection waits to be taken: the page has begun to load.
    bool connected(ToolProcess& process) const {
        // Looks for a waiting connection for 20 ms at a time, then checks whether the tool has
        // ended, since a dead process would never connect. WNOWAIT leaves the process unreaped, so
        // process.finish() can still collect its status.
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0) return true;
            // Zeroed because waitid with WNOHANG also returns 0 when the process is still running;
            // si_pid staying 0 is then what tells the two apart.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(process.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid != 0)
                return false;
        }
    }
};

// The first heading serves as both the title and the first chapter, so the book is One.m4a with
// the chapters One, Two and Three.
const std::string threeHeadings = "# One\n\nFirst part.\n\n# Two\n\nSecond part.\n\n# Three\n\nThird part.\n";

// A text long enough that its rendering is still going when a signal comes.
std::string longText() {
    std::string text = "# Long\n\n";
    // Breaks come after sentences 39, 79 and 119, which gives three paragraphs of 40 sentences and
    // a last one of 30.
    for (int sentence = 0; sentence < 150; ++sentence) {
        text += "This is sentence number " + std::to_string(sentence) + " of a long reading that goes on. ";
        if (sentence % 40 == 39) text += "\n\n";
    }
    return text;
}

struct AudioFacts {
    bool readable = false;
    bool aac = false;
    std::vector<std::string> chapters;
};

AudioFacts audioFacts(const fs::path& file) {
    AudioFacts facts;
    AVFormatContext* context = nullptr;
    // A failed open frees the context and leaves the pointer null, so returning here leaks
    // nothing. The caller gets the defaults: not readable, not AAC, no chapters.
    if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) != 0) return facts;
    facts.readable = avformat_find_stream_info(context, nullptr) >= 0;
    for (unsigned stream = 0; stream < context->nb_streams; ++stream) {
        if (context->streams[stream]->codecpar->codec_id == AV_CODEC_ID_AAC) facts.aac = true;
    }
    for (unsigned chapter = 0; chapter < context->nb_chapters; ++chapter) {
        const AVDictionaryEntry* title = av_dict_get(context->chapters[chapter]->metadata, "title", nullptr, 0);
        // An untitled chapter is kept as an empty string, so the list still has one entry for each
        // chapter.
        facts.chapters.push_back(title ? title->value : "");
    }
    avformat_close_input(&context);
    return facts;
}

// The first part file of any reading below the Readings folder: rendering
// has begun. False when it did not come while the process ran.
bool renderingBegan(const fs::path& readings, ToolProcess& process) {
    bool began = false;
    // The wait ends early on either of two events: the part file, which sets began, or the end of
    // the process, which leaves it false. The caller sees from the result which it was, and a slow
    // render gets up to five minutes.
    testsupport::waitUntil(std::chrono::minutes(5), [&] {
        std::error_code error;
        if (fs::is_directory(readings, error)) {
            for (const auto& entry : fs::directory_iterator(readings, error)) {
                if (fs::exists(entry.path() / "parts" / "part0001.caf", error)) return began = true;
            }
        }
        // Ended (looked at without reaping it): no part is coming.
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(process.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid != 0;
    });
    return began;
}

std::string lastLine(const std::string& text) {
    const std::vector<std::string> lines = testsupport::linesOf(text);
    return lines.empty() ? std::string() : lines.back();
}

TEST(Read, AWebAddressIsToldApartFromAFileAndRefusedWhenItCannotBeRead) {
    const struct {
        std::string source;
        std::optional<std::string> url;  // none: no web address
        std::string refusal;             // empty: not refused
    } cases[] = {
        {"https://example.com/page", "https://example.com/page", ""},
        {"HTTPS://Example.com/a", "HTTPS://Example.com/a", ""},
        {"HTTP://example.com/a", std::nullopt,
         "Only https:// addresses can be read. Try the https:// form of HTTP://example.com/a."},
        {"https://", std::nullopt, "Not a valid web address: https://"},
        {"https:///path", std::nullopt, "Not a valid web address: https:///path"},
        {"https://exa mple.com/", std::nullopt, "Not a valid web address: https://exa mple.com/"},
        {"example.com/page", std::nullopt, ""},
        {"-", std::nullopt, ""},
        {"notes.md", std::nullopt, ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.source);
        // A source ends in one of two ways. A return is right when the row has no refusal, and its
        // address must keep the typed letter case; a throw must bring exactly the row's sentence.
        try {
            const std::optional<WebURL> url = ReadSource::webAddress(item.source);
            EXPECT_TRUE(item.refusal.empty());
            EXPECT_EQ(url ? std::optional(url->absoluteString) : std::nullopt, item.url);
        } catch (const AurenError& error) {
            EXPECT_EQ(error.what(), item.refusal);
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        }
    }
}

TEST(Read, RefusalsComeBeforeAnyWorkWithTheirStatus) {
    const Desk desk;
    const fs::path notes = desk.write("notes.md", threeHeadings);
    const std::string missing = (desk.base / "gone.md").string();
    // The length is given because the text holds zero bytes, at which a plain C string would end
    // after five. The last two bytes are not UTF-8: C3 opens a two-byte sequence that 28 cannot
    // continue.
    const fs::path epub = desk.write("book.epub", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xC3\x28", 12));
    const struct {
        std::string what;
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string message;  // in standard error
    } cases[] = {
        {"--resume without --output, before standard input is read", {"-", "--resume"}, "Hello.", 1,
         "Error: --resume needs --output: the same .m4a path or directory as before, or the Readings folder of a "
         "reading made without --output."},
        {"an http source before the resume check", {"http://example.com", "--resume"}, "", 1,
         "Error: Only https:// addresses can be read. Try the https:// form of http://example.com."},
        {"a missing file, its path standardized", {desk.base.string() + "/sub/../gone.md", "-o", "x.m4a"}, "", 1,
         "Error: Reading source does not exist: " + missing},
        {"a title of zero-width spaces only", {notes.string(), "--title", "\u200B\u200B"}, "", 64,
         "Error: --title has no readable text."},
        {"a blank title", {notes.string(), "--title", "   "}, "", 64, "Error: --title has no readable text."},
        {"a kind of document not read, the kinds read named", {epub.string(), "-o", "x.m4a"}, "", 1,
         "Error: book.epub is not UTF-8 text, and Murmel reads no other kind of .epub file. It reads UTF-8 text and "
         ".md, .markdown, .html, .htm, .pdf, .rtf, .rtfd, .docx, .doc and .odt files.\n"},
        {"a negative rate reaches the range check", {notes.string(), "--rate", "-0.2"}, "", 64,
         "Speech rate must be a number from 0.0 to 1.0"},
        {"nothing saved to resume", {notes.string(), "--resume", "-o", (desk.base / "book.m4a").string()}, "", 1,
         "Error: No reading to resume for " + (desk.base / "book.m4a").string() +
             ": none was started with this output, or its source, voice, rate, or title has changed since"},
    };
    // Each refusal must leave nothing behind: an empty standard output and neither of the two
    // books the rows name.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const testsupport::ToolRun run = desk.murmel(item.arguments, item.input);
        EXPECT_EQ(run.status, item.status) << run.err;
        EXPECT_NE(run.err.find(item.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(desk.base / "book.m4a"));
        EXPECT_FALSE(fs::exists(desk.base / "x.m4a"));
    }
}

TEST(Read, ASupportFolderThatCannotHoldTheReadingsFolderIsNamed) {
    const Desk desk;
    const fs::path notes = desk.write("notes.md", threeHeadings);
    // A plain file takes the place of the support folder, so the Readings folder cannot be made
    // below it.
    desk.write("support", "not a folder");
    const testsupport::ToolRun run = desk.murmel({notes.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Error: Readings folder cannot be made, as " + desk.support.string() +
                           " is not a folder: " + (desk.support / "Readings").string() + "\n"),
              std::string::npos)
        << run.err;
    // English has system voices: no hint of more.
    EXPECT_EQ(run.err.find("Install more system voices"), std::string::npos) << run.err;
}

TEST(Read, ThePrintedPlanCreatesNothing) {
    const Desk desk;
    const fs::path notes = desk.write("notes.md", threeHeadings);
    // --chapter-files is given as well, to show that printing the plan wins: neither the Readings
    // folder nor a folder named One appears.
    const testsupport::ToolRun run = desk.murmel({"--print-text", "--chapter-files", notes.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Title: One\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Chapters: One | Two | Three\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n\nOne\n\nFirst part."), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(desk.readings()));
    EXPECT_FALSE(fs::exists(desk.base / "One"));
}

// A saved web page reads its article, not the banner advertisement and the
// site's header before it.
TEST(Read, ASavedWebPageBeginsWithItsArticle) {
    const Desk desk;
    const fs::path page = std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "HTML" / "saved-page-with-banner.html";
    const testsupport::ToolRun run = desk.murmel({"--print-text", page.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Title: City council approves new riverside park\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Chapters: City council approves new riverside park | What comes next\n"),
              std::string::npos)
        << run.out;
    for (const char* unread : {"Advertisement", "ExampleMart", "The Daily Example", "Sponsored", "Most read"}) {
        EXPECT_EQ(run.out.find(unread), std::string::npos) << unread << "\n" << run.out;
    }
}

TEST(Read, AResumedPlanShowsTheVoiceTheReadingWasStartedWith) {
    const Desk desk;
    const fs::path text = desk.write("hi.txt", "Hello there.");
    const std::string out = (desk.base / "hi.m4a").string();
    // The voice is given here and left out of the plan below, so kal has to come from the saved
    // reading. That reading is already complete, and its record still answers --resume.
    ASSERT_EQ(desk.murmel({text.string(), "-o", out, "--voice", "kal"}).status, 0);
    const testsupport::ToolRun plan = desk.murmel({text.string(), "-o", out, "--print-text", "--resume"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_NE(plan.out.find("\nVoice: kal (flite:kal)\n"), std::string::npos) << plan.out;
    // Another voice is another reading: there is none of it to resume.
    const testsupport::ToolRun other = desk.murmel({text.string(), "-o", out, "--resume", "--voice", "awb"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("Error: No reading to resume for " + out + ": "), std::string::npos) << other.err;
}

TEST(Read, StandardInputAndADocumentBecomeAACBooksWithTheirChapters) {
    const Desk desk;
    const testsupport::ToolRun typed = desk.murmel({"-", "-o", (desk.base / "out.m4a").string()}, "Hello.");
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(typed.out, (desk.base / "out.m4a").string() + "\n");
    const AudioFacts hello = audioFacts(desk.base / "out.m4a");
    EXPECT_TRUE(hello.readable);
    EXPECT_TRUE(hello.aac);

    const fs::path notes = desk.write("notes.md", threeHeadings);
    const testsupport::ToolRun book = desk.murmel({notes.string(), "--chapter-files"});
    ASSERT_EQ(book.status, 0) << book.err;
    // The book's path is the last line of standard output. One new folder lies between the
    // Readings folder and One.m4a, hence the two steps up in the check below.
    const fs::path made = lastLine(book.out);
    // Without --output the book lies in a new folder of the Readings folder.
    EXPECT_EQ(made.filename(), "One.m4a");
    EXPECT_EQ(made.parent_path().parent_path(), desk.readings());
    EXPECT_EQ(audioFacts(made).chapters, (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_NE(book.err.find("Chapter files: " + (made.parent_path() / "One").string()), std::string::npos);
    EXPECT_TRUE(fs::exists(made.parent_path() / "One" / "02 Two.m4a"));
}

TEST(Read, ChapterFilesThatCannotBeMadeWarnAndKeepTheBook) {
    const Desk desk;
    const fs::path out = desk.base / "hello.m4a";
    // One chapter has no files of its own to make.
    const testsupport::ToolRun run = desk.murmel({"-", "-o", out.string(), "--chapter-files"}, "Hello.");
    // Status 3 stands between success and failure: the book is made and its path printed, but a
    // part of the request was not met.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("Warning: no chapter files: "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, out.string() + "\n");
    EXPECT_TRUE(audioFacts(out).aac);
}

TEST(Read, AnInterruptStopsTheReadingWithItsStatusAndAResumeFinishesIt) {
    // The statuses follow the shell's habit of 128 plus the signal number: 130 for SIGINT, which
    // is 2, and 143 for SIGTERM, which is 15.
    const struct {
        std::string what;
        int signal;
        bool output;  // given as a relative path
        int status;
    } cases[] = {
        {"Ctrl-C with --output", SIGINT, true, 130},
        {"SIGTERM without --output", SIGTERM, false, 143},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const Desk desk;
        const fs::path text = desk.write("long.txt", longText());
        std::vector<std::string> arguments{"read", text.string()};
        // The tool runs from the test's folder: a relative --output is
        // repeated as typed.
        const std::string typed = fs::relative(desk.base / "long.m4a").string();
        if (item.output) arguments.insert(arguments.end(), {"-o", typed});
        ToolProcess process(testsupport::murmelPath(), arguments, desk.environment());
        process.closeInput();
        // A signal sent before the first part is written might find nothing to resume, so the test
        // waits for that part to be on disk.
        ASSERT_TRUE(renderingBegan(desk.readings(), process)) << process.error();
        ::kill(process.pid(), item.signal);
        const int status = process.finish();
        // The tool must catch the signal and exit by itself; a process killed by it has no exit
        // status and fails here.
        ASSERT_TRUE(WIFEXITED(status)) << process.error();
        EXPECT_EQ(WEXITSTATUS(status), item.status) << process.error();
        EXPECT_NE(process.error().find("Stopping\u2026 (press Ctrl-C again to quit at once)\n"), std::string::npos);
        std::string target = typed;
        if (!item.output) {
            // The new reading's folder, beside the hidden lock files.
            std::vector<std::string> folders;
            for (const auto& entry : fs::directory_iterator(desk.readings())) {
                if (!entry.path().filename().string().starts_with(".")) folders.push_back(entry.path().string());
            }
            ASSERT_EQ(folders.size(), 1u);
            target = folders.front();
        }
        EXPECT_EQ(lastLine(process.error()),
                  "Reading interrupted. To continue, run the same command with --resume --output \"" + target + "\".");
        EXPECT_EQ(process.output(), "");

        // The path from the hint is what is used to resume: the typed .m4a path in the first case,
        // the reading's folder in the second, so the advice printed to the user is itself tested.
        std::vector<std::string> again{text.string(), "--resume", "-o", target};
        const testsupport::ToolRun resumed = desk.murmel(again);
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        const fs::path made = lastLine(resumed.out);
        EXPECT_TRUE(audioFacts(made).aac) << made;
    }
}

TEST(Read, AWebPageIsLoadedInsideTheWorkAndItsInterruptCarriesNoHint) {
    const Desk desk;
    // A page that cannot be loaded ends with the extractor's error; nothing
    // is made.
    const LoopbackPort refusing(false);
    const testsupport::ToolRun refused =
        runMurmel({"read", refusing.address(), "-o", (desk.base / "web.m4a").string()}, webEnvironment(desk));
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("Error: "), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    // The page failed to load before a place for the reading was made, so not even the Readings
    // folder exists.
    EXPECT_FALSE(fs::exists(desk.readings()));

    // Ctrl-C while the page loads: before the reading's place is known.
    const LoopbackPort silent(true);
    ToolProcess process(testsupport::murmelPath(), {"read", silent.address(), "-o", "web.m4a"}, webEnvironment(desk));
    process.closeInput();
    // Once the connection waits, the tool is inside the page load and stays there, since the port
    // never answers; the signal therefore hits that stage and no later one.
    ASSERT_TRUE(silent.connected(process)) << process.error();
    ::kill(process.pid(), SIGINT);
    const int status = process.finish();
    ASSERT_TRUE(WIFEXITED(status)) << process.error();
    EXPECT_EQ(WEXITSTATUS(status), 130) << process.error();
    // (The leak checker may add its own lines after the tool's.)
    EXPECT_NE(process.error().find("\nReading interrupted.\n"), std::string::npos) << process.error();
    // With no place for the reading there is nothing to resume, so the advice of the previous test
    // must be absent.
    EXPECT_EQ(process.error().find("To continue"), std::string::npos) << process.error();
    EXPECT_NE(process.error().find("Stopping\u2026 (press Ctrl-C again to quit at once)\n"), std::string::npos);
}

TEST(Read, APlaybackKeptWaitingIsSkippedAndTheBookKept) {
    const Desk desk;
    // Another playback holds the per-user lock.
    const fs::path lockFolder = desk.cache / "Auren" / "tmp";
    fs::create_directories(lockFolder);
    fs::permissions(lockFolder, fs::perms::owner_all);
    const std::string lock = (lockFolder / ("auren-playback-" + std::to_string(::getuid()) + ".lock")).string();
    // O_CLOEXEC keeps the descriptor out of the tool started below. An flock belongs to the open
    // file, so an inherited copy could hold the lock on past the close here.
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const fs::path out = desk.base / "hello.m4a";
    const testsupport::ToolRun run = desk.murmel({"-", "-o", out.string(), "--play"}, "Hello.");
    ::close(held);
    EXPECT_EQ(run.status, 1) << run.err;
    // Playback comes after the save, so its failure gives status 1 while the path is printed and
    // the book is whole.
    EXPECT_EQ(run.out, out.string() + "\n");
    EXPECT_NE(run.err.find("Error: Playback skipped: another Murmel playback kept it waiting. The reading is saved at " +
                           out.string() + "."),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(audioFacts(out).aac);
}

}  // namespace ReadTests
}  // namespace auren
