// Runs one CTest entry's command and stops it once it has stopped making
// progress, instead of after a fixed number of seconds:
//
//     suite-watchdog --quiet SECONDS --work SECONDS -- COMMAND [ARG...]
//
// Progress is CPU time: that of the command and of every process below it
// (those still running and those already waited for). On a machine that
// other work keeps busy a suite takes longer in real time, but it uses about
// as much CPU as on a quiet one, and it keeps using some while it works. So
// the command is stopped when it and its processes have used less than half
// a second of CPU in the last --quiet seconds (a hang: a deadlock, a lost
// wake-up, a wait for something that never comes), or more than --work
// seconds of CPU in all (a loop that never ends). Either way it says why on
// standard error, ends the command's process group (SIGTERM, then SIGKILL
// ten seconds later) and exits with status 124.
//
// Otherwise it exits as the command did: with its status, or by the same
// signal, so that CTest reports a crash as a crash. A SIGTERM, SIGINT or
// SIGHUP it gets is passed on to the command's process group.
//
// When AUREN_SUITE_TIMES names a file, a line "<CPU seconds> <wall seconds>
// <the command's arguments, on one line>" is added to it at the end (the CPU of the
// command and of the processes it waited for): CTest gives only each entry's
// wall time, which on a busy machine says little of what it costs.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t commandGroup = 0;

void passOn(int signal) {
    if (commandGroup > 0) ::kill(-commandGroup, signal);
}

struct Options {
    double quiet = 300;
    double work = 600;
    std::vector<char*> command;
};

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr, "suite-watchdog: %s\nusage: suite-watchdog --quiet SECONDS --work SECONDS -- COMMAND [ARG...]\n",
                 problem);
    std::exit(64);
}

double seconds(const char* text, const char* option) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0)) {
        usage((std::string(option) + " takes a number of seconds above zero, not \"" + text + "\".").c_str());
    }
    return value;
}

Options parse(int argc, char** argv) {
    Options options;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string option = argv[at];
        if (option == "--") {
            ++at;
            break;
        }
        if ((option == "--quiet" || option == "--work") && at + 1 < argc) {
            (option == "--quiet" ? options.quiet : options.work) = seconds(argv[at + 1], argv[at]);
            ++at;
            continue;
        }
        usage(("unknown option " + option + ".").c_str());
    }
    if (at >= argc) usage("no command given.");
    for (; at < argc; ++at) options.command.push_back(argv[at]);
    options.command.push_back(nullptr);
    return options;
}

// The CPU seconds a process has used and those of the children it waited
// for, from /proc/<pid>/stat; none when it is gone.
double processSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The name in parentheses may hold spaces: the fields follow its last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    double ticks = 0;
    // Fields 3 to 17: state ... utime stime cutime cstime (14 to 17).
    for (int number = 3; number <= 17 && fields >> field; ++number) {
        if (number >= 14) ticks += std::strtod(field.c_str(), nullptr);
    }
    static const double perSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return ticks / perSecond;
}

// The command's process and every live process below it, through each
// thread's children.
std::set<pid_t> processTree(pid_t root) {
    std::set<pid_t> tree{root};
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        std::vector<std::string> threads;
        if (DIR* folder = ::opendir(tasks.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                if (entry->d_name[0] != '.') threads.emplace_back(entry->d_name);
            }
            ::closedir(folder);
        }
        for (const std::string& thread : threads) {
            std::ifstream children(tasks + "/" + thread + "/children");
            pid_t child = 0;
            while (children >> child) {
                if (tree.insert(child).second) pending.push_back(child);
            }
        }
    }
    return tree;
}

double treeSeconds(const std::set<pid_t>& tree) {
    double total = 0;
    for (const pid_t pid : tree) total += processSeconds(pid);
    return total;
}

// Waits up to `timeout` for the command to end; true once it has.
bool waitForEnd(int pidfd, pid_t child, std::chrono::milliseconds timeout) {
    if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
        return polled > 0;
    }
    const auto end = Clock::now() + timeout;
    do {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
            return true;
        }
        ::usleep(20000);
    } while (Clock::now() < end);
    return false;
}

void endTree(pid_t child, int signal) {
    const std::set<pid_t> tree = processTree(child);
    ::kill(-child, signal);
    // Processes that left the group (a daemon's own session) are ended too.
    for (const pid_t pid : tree) ::kill(pid, signal);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // The signals passed on are held until the command's group is known: one
    // that comes as the command starts reaches it too.
    sigset_t passed;
    sigset_t before;
    ::sigemptyset(&passed);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&passed, signal);
    ::sigprocmask(SIG_BLOCK, &passed, &before);
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "suite-watchdog: cannot start %s: %s.\n", options.command[0], std::strerror(errno));
        return 127;
    }
    if (child == 0) {
        ::setpgid(0, 0);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::execvp(options.command[0], options.command.data());
        std::fprintf(stderr, "suite-watchdog: cannot run %s: %s.\n", options.command[0], std::strerror(errno));
        ::_exit(127);
    }
    ::setpgid(child, child);
    commandGroup = child;
    struct sigaction forward {};
    forward.sa_handler = passOn;
    ::sigemptyset(&forward.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &forward, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);

    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    const auto started = Clock::now();
    auto progressAt = started;
    double progressSeconds = 0;
    // The CPU seconds seen so far, summed over the rises between two looks:
    // a process that leaves the tree (a daemon started below, or one reaped
    // by a process outside it) takes its seconds away, which is no step back.
    double used = 0;
    double lastLook = 0;
    std::string reason;
    while (!waitForEnd(pidfd, child, std::chrono::seconds(1))) {
        const double look = treeSeconds(processTree(child));
        if (look > lastLook) used += look - lastLook;
        lastLook = look;
        const auto now = Clock::now();
        if (used - progressSeconds >= 0.5) {
            progressSeconds = used;
            progressAt = now;
        }
        const double quietFor = std::chrono::duration<double>(now - progressAt).count();
        char text[256];
        if (used > options.work) {
            std::snprintf(text, sizeof text, "it has used %.0f s of CPU, past its limit of %.0f s", used, options.work);
            reason = text;
        } else if (quietFor >= options.quiet) {
            std::snprintf(text, sizeof text, "it has used less than half a second of CPU in the last %.0f s (%.0f s in all)",
                          options.quiet, used);
            reason = text;
        }
        if (reason.empty()) continue;
        const double ran = std::chrono::duration<double>(now - started).count();
        std::fprintf(stderr, "suite-watchdog: stopped %s after %.0f s: %s.\n", options.command[0], ran, reason.c_str());
        std::fflush(stderr);
        endTree(child, SIGTERM);
        if (!waitForEnd(pidfd, child, std::chrono::seconds(10))) endTree(child, SIGKILL);
        break;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (const char* times = std::getenv("AUREN_SUITE_TIMES"); times != nullptr && *times != '\0') {
        rusage children {};
        ::getrusage(RUSAGE_CHILDREN, &children);
        const double cpu = static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
                           static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
        const double ran = std::chrono::duration<double>(Clock::now() - started).count();
        std::string what;
        for (char* const* word = options.command.data() + 1; *word != nullptr; ++word) what += std::string(" ") + *word;
        for (char& c : what)
            if (c == '\n' || c == '\r') c = ' ';
        if (FILE* out = std::fopen(times, "a")) {
            std::fprintf(out, "%.1f %.1f%s\n", cpu, ran, what.c_str());
            std::fclose(out);
        }
    }
    if (!reason.empty()) return 124;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // The command's crash is reported as it happened; this process
        // leaves no core file of its own.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    return 125;
}
