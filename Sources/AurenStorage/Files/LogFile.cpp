#include "AurenStorage/Files/LogFile.hpp"

#include <chrono>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

LogFile::LogFile(std::filesystem::path url, Clock now, const SystemEnv& env)
    : url_(std::move(url)),
      env_(env),
      now_(now ? std::move(now) : Clock([&env] {
          return env.wallNow();
      })) {
    AtomicFile::ensurePrivateDirectory(url_.parent_path(), env);
    AtomicFile::append("", url_, 0600, false, env);
}

std::string LogFile::text(const LogLine& line, Date at) {
    std::string out = ISO8601::format(at) + " " + line.subsystem + " [" + line.category + "] " +
                      logLevelName(line.level) + ": ";
    out.reserve(out.size() + line.message.size() + 1);
    for (const char c : line.message) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    out += '\n';
    return out;
}

void LogFile::write(const LogLine& line) noexcept {
    if (line.level == LogLevel::debug) return;
    try {
        AtomicFile::append(text(line, now_()), url_, 0600, false, env_);
    } catch (...) {
        // A log line that cannot be written changes nothing of the work it tells of.
    }
}

}  // namespace auren
