/*
 * Keeps the bytes of an export under a fresh name in the session's exports folder, built from the
 * local wall-clock time and, when needed, a counter. It only writes a copy: the file the bytes
 * came from stays in place for the caller to deal with.
 */
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <string>

#include "AurenCore/Dates/DateFormatting.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionExports {

std::string copyStamp(Date time) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString("yyyyMMdd-HHmmss"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) throw AurenError::io("Cannot format the time of a kept transcript copy.");
    // The formatter takes ownership of the new zone object, so it must not be deleted here.
    formatter.adoptTimeZone(icu::TimeZone::createDefault());
    return DateFormatting::formatted(formatter, time);
}

std::filesystem::path moveAside(const std::string& data, ExportFormat format, const std::filesystem::path& session,
                                const SystemEnv& env) {
    const std::string stamp = copyStamp(env.wallNow());
    const std::string extension(rawValue(format));
    const std::filesystem::path folder = SessionPaths::exports(session);
    for (int candidate = 1; candidate <= 1000; ++candidate) {
        // The first try has no counter, so one stamp gives "edited-<stamp>", then
        // "edited-<stamp>-2", up to "edited-<stamp>-1000"; copies made within the same second need
        // this.
        const std::string counter = candidate == 1 ? std::string() : "-" + std::to_string(candidate);
        const auto location = folder / ("edited-" + stamp + counter + "." + extension);
        if (AtomicFile::openForReading(location, env)) continue;
        AtomicFile::create(data, location, 0600, env);
        return location;
    }
    // Reached only when all 1000 names are taken; nothing has been written by then.
    throw AurenError::io("Cannot find a free name to keep the edited transcript." + extension + ".");
}

}  // namespace auren::SessionExports
