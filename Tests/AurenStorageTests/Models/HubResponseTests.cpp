/*
 * Feeds HubResponseVerdict::judge a table of answers to a download request and compares the whole
 * verdict. Each row gives the offset the request started from, the pinned length if there is one,
 * and the answer's status, body length and Content-Range. The verdict says whether to append,
 * restart, stop as complete or refuse, together with the file's total length.
 */
#include <gtest/gtest.h>

#include "AurenStorage/Models/HubResponse.hpp"

namespace auren {
namespace HubResponseTests {

using Kind = HubResponseVerdict::Kind;

// In the response, -1 stands for a length that was not given. In the verdict, the number is the
// length of the whole file, not of the piece, and is -1 with every refusal.
struct Case {
    const char* name;
    std::int64_t offset;
    std::optional<std::int64_t> expected;
    HubResponse response;
    HubResponseVerdict verdict;
};

TEST(HubResponse, JudgesEachAnswerAgainstTheOffsetAndThePin) {
    // For a 206 the numbers must agree: from offset 40 of 100, "bytes 40-99/100" has to come with
    // 60 bytes. Without a pin the total comes from the answer: offset 3 plus 4 bytes gives 7. A
    // 416 means complete only when unpinned and the offset equals the total, so 7 of 7 passes and
    // 8 of 7 is refused.
    const std::vector<Case> cases = {
        {"whole file from the start", 0, 100, {200, 100, std::nullopt}, {Kind::append, 100}},
        {"whole file of another length", 0, 100, {200, 99, std::nullopt}, {Kind::refuse, -1}},
        {"whole file without a length", 0, 100, {200, -1, std::nullopt}, {Kind::refuse, -1}},
        {"range ignored: the whole file again", 40, 100, {200, 100, std::nullopt}, {Kind::restart, 100}},
        {"range ignored with another length", 40, 100, {200, 60, std::nullopt}, {Kind::refuse, -1}},
        {"the rest from the offset", 40, 100, {206, 60, "bytes 40-99/100"}, {Kind::append, 100}},
        {"a range from another offset", 40, 100, {206, 60, "bytes 41-99/100"}, {Kind::refuse, -1}},
        {"a range without Content-Range", 40, 100, {206, 60, std::nullopt}, {Kind::refuse, -1}},
        {"a range of another total", 40, 100, {206, 61, "bytes 40-100/101"}, {Kind::refuse, -1}},
        {"a range that stops short of the end", 40, 100, {206, 50, "bytes 40-89/100"}, {Kind::refuse, -1}},
        {"a range whose length is not the rest", 40, 100, {206, 59, "bytes 40-99/100"}, {Kind::refuse, -1}},
        {"a range that is not bytes", 40, 100, {206, 60, "items 40-99/100"}, {Kind::refuse, -1}},
        {"a range with a sign", 40, 100, {206, 60, "bytes +40-99/100"}, {Kind::refuse, -1}},
        {"another status", 0, 100, {404, 9, std::nullopt}, {Kind::refuse, -1}},
        {"no answer at all", 0, 100, {0, -1, std::nullopt}, {Kind::refuse, -1}},
        {"unpinned length: taken from the answer", 0, std::nullopt, {200, 7, std::nullopt}, {Kind::append, 7}},
        {"unpinned length: the range's total", 3, std::nullopt, {206, 4, "bytes 3-6/7"}, {Kind::append, 7}},
        {"unpinned length: already whole", 7, std::nullopt, {416, 0, "bytes */7"}, {Kind::complete, 7}},
        {"unpinned length: past the end", 8, std::nullopt, {416, 0, "bytes */7"}, {Kind::refuse, -1}},
        {"pinned length: 416 is never whole", 7, 7, {416, 0, "bytes */7"}, {Kind::refuse, -1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HubResponseVerdict::judge(c.offset, c.expected, c.response), c.verdict) << c.name;
    }
}

}  // namespace HubResponseTests
}  // namespace auren
