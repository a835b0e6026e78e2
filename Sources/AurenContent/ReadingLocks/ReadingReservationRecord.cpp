/*
 * Builds the record that a reservation file holds for the running process, turns it into one JSON
 * object and reads it back. `mine` fills the fields from the system, `encoded` writes them as
 * text, and `decoded` is its inverse. Since equality covers all the fields, a record must come
 * through the text unchanged, which shapes how times, numbers and strings are written here. The
 * machine id is worked out once and shared by the whole process.
 */
#include "AurenContent/ReadingLocks/ReadingReservationRecord.hpp"

#include <systemd/sd-id128.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstring>
#include <exception>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Process/ProcessStart.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {

namespace {

// The fixed key the machine id is hashed with, so that the id in reservation
// files names this computer for readings only.
sd_id128_t readingMachineKey() {
    static constexpr std::array<std::uint8_t, 16> bytes{0x6d, 0x75, 0x72, 0x6d, 0x65, 0x6c, 0x2e, 0x72,
                                                        0x65, 0x61, 0x64, 0x69, 0x6e, 0x67, 0x2e, 0x31};
    sd_id128_t key{};
    std::memcpy(key.bytes, bytes.data(), bytes.size());
    return key;
}

// Bytes from 0x80 up are copied as they are, so `text` must already be UTF-8; `hostName` sees to
// that for the host.
void appendReservationString(std::string& out, std::string_view text) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(hexDigits[static_cast<unsigned char>(c) >> 4]);
                    out.push_back(hexDigits[static_cast<unsigned char>(c) & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

// The shortest digits that read back to the same double; a whole number
// without a fraction.
void appendReservationNumber(std::string& out, double value) {
    std::array<char, 64> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

}  // namespace

ReadingReservationRecord ReadingReservationRecord::mine(Date now) {
    ReadingReservationRecord record;
    record.host = hostName();
    record.pid = static_cast<std::int32_t>(::getpid());
    const auto start = ProcessStart::microseconds(record.pid);
    record.start = start ? static_cast<std::int64_t>(*start) : 0;
    record.uid = static_cast<std::uint32_t>(::getuid());
    // Cut to whole microseconds, which a double can still tell apart at today's times: near 1.7
    // billion seconds its steps are about 0.24 microseconds.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    record.created = static_cast<double>(micros) / 1'000'000.0;
    record.machine = machineID();
    return record;
}

// The keys are sorted by hand, so a new field goes in at its alphabetical place, and into
// `decoded` as well.
std::string ReadingReservationRecord::encoded() const {
    std::string out = "{\"created\":";
    appendReservationNumber(out, created);
    out += ",\"host\":";
    appendReservationString(out, host);
    out += ",\"machine\":";
    appendReservationString(out, machine);
    out += ",\"pid\":" + std::to_string(pid);
    out += ",\"start\":" + std::to_string(start);
    out += ",\"uid\":" + std::to_string(uid);
    out += "}";
    return out;
}

std::optional<ReadingReservationRecord> ReadingReservationRecord::decoded(std::string_view bytes) {
    try {
        const nlohmann::json value = AurenJSON::parse(bytes);
        const JSONReader reader(value);
        reader.object();
        ReadingReservationRecord record;
        record.created = reader.required<double>("created");
        record.host = reader.required<std::string>("host");
        record.machine = reader.required<std::string>("machine");
        record.pid = reader.required<std::int32_t>("pid");
        record.start = reader.required<std::int64_t>("start");
        record.uid = reader.required<std::uint32_t>("uid");
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string ReadingReservationRecord::hostName() {
    std::array<char, 257> name{};
    // The call is told of one byte less than there is, so the zeroed last byte ends the name even
    // when gethostname cuts it without a terminator.
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return UTF8::replacingInvalidBytes(std::string_view(name.data(), ::strnlen(name.data(), name.size() - 1)));
}

const std::string& ReadingReservationRecord::machineID() {
    // Initialised once even when several threads call at the same time. A failure is kept too: the
    // empty string then stays until the process ends.
    static const std::string id = [] {
        sd_id128_t machine{};
        if (sd_id128_get_machine_app_specific(readingMachineKey(), &machine) < 0) return std::string();
        UUID uuid;
        std::memcpy(uuid.bytes.data(), machine.bytes, uuid.bytes.size());
        return uuid.uuidString();
    }();
    return id;
}

}  // namespace auren
