/*
 * Builds log lines that the filter can judge by level, taking the tag between level and category
 * from the filter itself so that writer and reader agree.
 */
#include "AurenPocket/Log/EngineLogLine.hpp"

#include <cstdio>

#include "AurenPocket/Log/EngineLogFilter.hpp"

namespace auren {

std::string_view EngineLogLine::levelText(Level level) {
    switch (level) {
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::notice: return "NOTICE";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
    case Level::fault: return "FAULT";
    }
    return "FAULT";
}

std::string EngineLogLine::format(long long millisecondsOfDay, Level level, std::string_view category,
                                  std::string_view message) {
    constexpr long long day = 24LL * 60 * 60 * 1000;
    long long time = millisecondsOfDay % day;
    // The remainder keeps the sign of a negative time: -1 becomes 86399999, printed as
    // 23:59:59.999.
    if (time < 0) time += day;
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "[%02lld:%02lld:%02lld.%03lld]", time / 3'600'000, time / 60'000 % 60,
                  time / 1000 % 60, time % 1000);
    std::string line(stamp);
    line += " [";
    line += levelText(level);
    // The tag closes the level's bracket and opens the name's, so no bracket is added here.
    line += EngineLogFilter::engineTag;
    line += category;
    line += "] ";
    line += message;
    if (line.empty() || line.back() != '\n') line += '\n';
    return line;
}

}  // namespace auren
