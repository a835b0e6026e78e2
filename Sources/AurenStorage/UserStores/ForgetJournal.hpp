#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AurenStorage/UserStores/ForgetRecord.hpp"

// The rules by which the forget journal's bytes are read and compacted,
// without touching any file. A line counts when its "schemaVersion" is 1 and
// it decodes as a ForgetRecord. A line of a newer version, or of version 1
// that does not decode, is unreadable: it is skipped, reported, and never
// dropped by compaction. Lines that are not JSON objects with an integer
// version (empty lines included), and versions 0 and below, are noise: they
// are skipped without notice and compacted away. A last line without its line
// feed is torn and never looked at.
namespace auren::ForgetJournal {

struct Reading {
    std::vector<ForgetRecord> records;  // the readable records, in journal order
    bool unreadable = false;            // some line cannot be read by this build
    bool tornTail = false;              // bytes follow the last line feed
};

Reading read(std::string_view bytes);

// The pending requests: each "pending" line with a kind whose request has no
// "done" line, the first line of each request only, in journal order.
std::vector<ForgetRecord> pendingRequests(const std::vector<ForgetRecord>& records);

// The journal without what finished requests no longer need: a finished
// request disappears when every line can be read; while some line cannot be,
// one "done" line stays for each finished request that has no readable
// "pending" line. Duplicate lines of one request and state are reduced to the
// first, the torn tail and noise lines are dropped, and every kept line stays
// byte for byte. Empty when nothing is left.
std::string compacted(std::string_view bytes);

}  // namespace auren::ForgetJournal
