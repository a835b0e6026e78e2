/*
 * Tests the reading of NumPy archives, from the single array parser up to the zip container around
 * it. A real archive gives the expected values, and a small builder makes array files with chosen
 * headers, so that each refusal can be matched against its full sentence. A last test damages real
 * arrays at random and accepts either a successful parse or an error of the invalid-input kind.
 * The random sequence is seeded, so a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <random>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/NpyArray.hpp"
#include "AurenDiarization/Engine/NpzArchive.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NpzArchiveTests {

using namespace std::string_literals;
using testsupport::TemporaryFolder;

TEST(NpzArchive, readsTheArraysNumpySavezWrites) {
    const auto arrays = NpzArchive::read(testsupport::upstreamFixtures() / "tiny.npz");
    // Arrays are found by name without the .npy ending that their entries carry in the zip.
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays.at("mean").element, SourceTensor::Element::float32);
    EXPECT_EQ(arrays.at("mean").shape, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(arrays.at("mean").floats, (std::vector<float>{1.5f, -2.0f}));
    // The element records the type in the file, while the values are delivered as floats whatever
    // that type was.
    EXPECT_EQ(arrays.at("transform").element, SourceTensor::Element::float64);
    EXPECT_EQ(arrays.at("transform").shape, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(arrays.at("transform").floats, (std::vector<float>{0, 1, 2, 3, 4, 5}));
}

// A version 1 array file with `header` (padded as NumPy pads it) and `data`.
std::string npy(const std::string& header, const std::string& data) {
    // The 6 bytes of magic, 2 of version, 2 of length, the header and its newline must together
    // fill a multiple of 64. A header of 57 characters is padded to 117, which makes 128 in all.
    std::string padded = header;
    while ((10 + padded.size() + 1) % 64 != 0) padded += ' ';
    padded += '\n';
    // The s suffix keeps the zero byte inside the string; a plain literal would end there. The
    // header's length follows with its low byte first, so 118 is written as 0x76 0x00.
    return "\x93NUMPY\x01\x00"s + static_cast<char>(padded.size() & 0xFF) + static_cast<char>(padded.size() >> 8) +
           padded + data;
}

TEST(NpzArchive, readsAndRefusesArrayHeaders) {
    // Eight bytes hold exactly two <f4 values, so a shape of (2,) fits and shapes of (1,) and (3,)
    // don't.
    const std::string twoFloats(8, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        const char* sentenceEnd;  // nullptr: read
    };
    // A scalar has an empty shape but still one value, so its 8 bytes match <f8. The header past
    // the end declares 255 characters and supplies 8. The huge shape must be refused as a shape
    // and not as a mismatch of the data.
    const std::vector<Case> cases = {
        {"a plain array", npy("{'descr': '<f4', 'fortran_order': False, 'shape': (2,), }", twoFloats), nullptr},
        {"a scalar", npy("{'descr': '<f8', 'fortran_order': False, 'shape': (), }", std::string(8, '\0')), nullptr},
        {"an object array", npy("{'descr': '|O', 'fortran_order': False, 'shape': (2,), }", twoFloats),
         "holds an array of type |O, which is not plain numbers."},
        {"big-endian floats", npy("{'descr': '>f4', 'fortran_order': False, 'shape': (2,), }", twoFloats),
         "holds an array of type >f4, which is not plain numbers."},
        {"Fortran order", npy("{'descr': '<f4', 'fortran_order': True, 'shape': (2,), }", twoFloats),
         "holds an array in Fortran order."},
        {"data shorter than the shape", npy("{'descr': '<f4', 'fortran_order': False, 'shape': (3,), }", twoFloats),
         "holds an array whose data does not match its shape."},
        {"data longer than the shape", npy("{'descr': '<f4', 'fortran_order': False, 'shape': (1,), }", twoFloats),
         "holds an array whose data does not match its shape."},
        {"a shape beyond any weight",
         npy("{'descr': '<f4', 'fortran_order': False, 'shape': (99999, 99999), }", twoFloats),
         "holds an array of an impossible shape."},
        {"a missing key", npy("{'descr': '<f4', 'shape': (2,), }", twoFloats), "has a damaged array header."},
        {"a call in the header", npy("{'descr': '<f4', 'fortran_order': False, 'shape': eval('2'), }", twoFloats),
         "has a damaged array header."},
        {"a header past the end", "\x93NUMPY\x01\x00\xff\x00{'descr'"s, "ends inside its array header."},
        {"no magic", "PK\x03\x04 not an array"s, "is not a NumPy array."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const auto message = testsupport::thrownMessage([&] { NpyArray::parse(each.bytes, "plda.npz"); });
        // The whole sentence is compared, including the file name that was handed to parse, so a
        // change of wording there has to be made here too.
        EXPECT_EQ(message, each.sentenceEnd ? "The model file plda.npz "s + each.sentenceEnd : "no error"s);
    }
}

TEST(NpzArchive, refusesEntriesThatAreNotArrays) {
    const TemporaryFolder folder;
    const auto path = folder / "plda.npz";
    // The first entry is a valid array of no values, so the refusal has to come from payload.pkl.
    testsupport::writeZip(path, {{"mean.npy", npy("{'descr': '<f4', 'fortran_order': False, 'shape': (0,), }", "")},
                                 {"payload.pkl", "x"}});
    // The message carries the file's name without its folder.
    EXPECT_EQ(testsupport::thrownMessage([&] { NpzArchive::read(path); }),
              "The model file plda.npz holds payload.pkl, which is not a NumPy array.");
}

TEST(NpzArchive, survivesMutatedArrays) {
    const auto entries = testsupport::zipEntries(testsupport::upstreamFixtures() / "tiny.npz");
    std::mt19937 random(1812);
    for (int round = 0; round < 400; ++round) {
        // Takes a fresh copy each round, so damage does not pile up, and goes through the entries
        // in turn.
        auto bytes = entries[static_cast<std::size_t>(round) % entries.size()].second;
        // The position is always inside the data, which requires that the entry is not empty.
        const auto at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random);
        // Every third round cuts the data off at that position, possibly down to nothing; the
        // others replace one byte.
        if (round % 3 == 0) {
            bytes.resize(at);
        } else {
            bytes[at] = static_cast<char>(random());
        }
        // A change that leaves the array readable is fine. An exception of another type is not
        // caught here and fails the test.
        try {
            NpyArray::parse(bytes, "fuzz.npz");
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << error.what();
        }
    }
}

}  // namespace NpzArchiveTests
}  // namespace auren
