#include <gtest/gtest.h>

#include <random>
#include <set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/ModelZip.hpp"
#include "AurenDiarization/Engine/TorchCheckpoint.hpp"
#include "AurenDiarization/Engine/TorchPickle.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace TorchCheckpointTests {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testsupport::TemporaryFolder;

TEST(TorchCheckpoint, readsTheTensorsOfATorchSaveArchiveByTheirKeys) {
    const auto tensors = TorchCheckpoint::read(testsupport::upstreamFixtures() / "tiny.pt");

    std::vector<std::string> names;
    for (const auto& [name, tensor] : tensors) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"state_dict.big.weight", "state_dict.conv.bias",
                                               "state_dict.conv.weight", "state_dict.edges", "state_dict.fine.weight",
                                               "state_dict.norm.num_batches_tracked", "state_dict.norm.weight",
                                               "state_dict.shared", "state_dict.view"}));

    const auto& weight = tensors.at("state_dict.conv.weight");
    EXPECT_EQ(weight.element, SourceTensor::Element::float32);
    EXPECT_EQ(weight.shape, (std::vector<std::int64_t>{2, 3, 4}));
    ASSERT_EQ(weight.floats.size(), 24u);
    for (std::size_t index = 0; index < 24; ++index) EXPECT_EQ(weight.floats[index], static_cast<float>(index) / 8);

    EXPECT_EQ(tensors.at("state_dict.conv.bias").floats, (std::vector<float>{0.5f, -1.25f}));
    const auto& norm = tensors.at("state_dict.norm.weight");
    EXPECT_EQ(norm.element, SourceTensor::Element::float16);
    EXPECT_EQ(norm.floats, (std::vector<float>{1, 2, 3}));
    const auto& counter = tensors.at("state_dict.norm.num_batches_tracked");
    EXPECT_EQ(counter.element, SourceTensor::Element::int64);
    EXPECT_TRUE(counter.shape.empty());
    EXPECT_EQ(counter.integers, (std::vector<std::int64_t>{7}));
}

TEST(TorchCheckpoint, copiesStridedAndOffsetViewsInRowMajorOrder) {
    const auto tensors = TorchCheckpoint::read(testsupport::upstreamFixtures() / "tiny.pt");

    // arange(12).reshape(3, 4).T: element [i][j] is 4j + i.
    const auto& view = tensors.at("state_dict.view");
    EXPECT_EQ(view.element, SourceTensor::Element::float64);
    EXPECT_EQ(view.shape, (std::vector<std::int64_t>{4, 3}));
    EXPECT_EQ(view.floats, (std::vector<float>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));
    // conv.weight[1] starts 12 elements into the shared storage.
    const auto& shared = tensors.at("state_dict.shared");
    EXPECT_EQ(shared.shape, (std::vector<std::int64_t>{3, 4}));
    ASSERT_EQ(shared.floats.size(), 12u);
    EXPECT_EQ(shared.floats.front(), 12.0f / 8);
    EXPECT_EQ(shared.floats.back(), 23.0f / 8);
}

// A pickle that must be refused, and the end of the sentence it gives.
struct RefusedPickle {
    const char* what;
    std::string pickle;
    const char* sentenceEnd;
};

TEST(TorchCheckpoint, refusesEveryNameAndInstructionOutsideTheCheckpointSubset) {
    const std::vector<RefusedPickle> cases = {
        {"os.system called through REDUCE", "\x80\x02" "cos\nsystem\nX\x04\x00\x00\x00"s + "true\x85R.",
         "names os.system, which a checkpoint may not use."},
        {"posix.system named through STACK_GLOBAL",
         "\x80\x04\x8c\x05posix\x8c\x06system\x93\x8c\x04true\x85R."s,
         "names posix.system, which a checkpoint may not use."},
        {"builtins.eval named but never called", "\x80\x02" "cbuiltins\neval\n0N."s,
         "names builtins.eval, which a checkpoint may not use."},
        {"an allowed storage type called", "\x80\x02" "ctorch\nFloatStorage\n)R."s,
         "calls something a checkpoint may not call."},
        {"an ordered dictionary built with arguments", "\x80\x02" "ccollections\nOrderedDict\nK\x01\x85R."s,
         "calls something a checkpoint may not call."},
        {"NEWOBJ of a class that is not inert", "\x80\x02" "ccollections\nOrderedDict\n)\x81."s,
         "calls something a checkpoint may not call."},
        {"getattr of a class that is not inert",
         "\x80\x02" "c__builtin__\ngetattr\nccollections\nOrderedDict\nX\x01\x00\x00\x00"s + "x\x86R.",
         "calls something a checkpoint may not call."},
        {"getattr of a plain value", "\x80\x02" "c__builtin__\ngetattr\nK\x01X\x01\x00\x00\x00"s + "x\x86R.",
         "calls something a checkpoint may not call."},
        {"a set built from a text", "\x80\x02" "c__builtin__\nset\nX\x01\x00\x00\x00"s + "x\x85R.",
         "calls something a checkpoint may not call."},
        {"a builtin other than the set types and getattr", "\x80\x02" "c__builtin__\nlist\n."s,
         "names __builtin__.list, which a checkpoint may not use."},
        {"a module that only starts like a training library's", "\x80\x02" "cpyannotex\nrun\n."s,
         "names pyannotex.run, which a checkpoint may not use."},
        {"INST, the text form of a call", "\x80\x02(ios\nsystem\n."s,
         "uses a pickle instruction a checkpoint may not use."},
        {"a persistent record that is no storage", "\x80\x02X\x01\x00\x00\x00"s + "xQ.",
         "holds a persistent record that is not a storage."},
        {"a memo entry never stored", "\x80\x02h\x05."s, "refers to a value it never stored."},
        {"a text longer than the pickle", "\x80\x02X\xff\xff\x00\x00"s + "ab.", "ends in the middle of its pickle."},
        {"no STOP", "\x80\x02}"s, "ends in the middle of its pickle."},
        {"a pop below the stack", "\x80\x02" "0."s, "has a damaged value stack."},
        {"an append to a dictionary", "\x80\x02}Na."s, "appends to a value that is no list."},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.what);
        const auto message = testsupport::thrownMessage([&] { TorchPickle::parse(refused.pickle, "model.pt"); });
        EXPECT_EQ(message, "The model file model.pt "s + refused.sentenceEnd);
    }
}

// A checkpoint as pyannote.audio's training saves it carries the training
// task's description and the trainer's state beside the weights: read past,
// never built, and none of it taken for a weight.
TEST(TorchCheckpoint, readsPastTheTrainingTasksDescriptionAndTheTrainersState) {
    TemporaryFolder folder;
    const auto plain = testsupport::upstreamFixtures() / "tiny.pt";
    testsupport::writeWithTrainingTask(plain, folder / "trained.pt");
    const auto expected = TorchCheckpoint::read(plain);
    const auto tensors = TorchCheckpoint::read(folder / "trained.pt");
    std::vector<std::string> names;
    for (const auto& [name, tensor] : tensors) names.push_back(name);
    std::vector<std::string> expectedNames{"callbacks.ModelCheckpoint.best_model_score"};
    for (const auto& [name, tensor] : expected) expectedNames.push_back(name);
    EXPECT_EQ(names, expectedNames);
    for (const auto& [name, tensor] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tensors.at(name).shape, tensor.shape);
        EXPECT_EQ(tensors.at(name).floats, tensor.floats);
        EXPECT_EQ(tensors.at(name).integers, tensor.integers);
    }

    // The task's objects are kept as objects of their classes, enum members
    // by name, with their state as plain values.
    const auto parsed = TorchPickle::parse(ModelZip(folder / "trained.pt").read("trained/data.pkl"), "trained.pt");
    std::set<std::string> objects;
    for (const auto& node : parsed.nodes()) {
        if (node.kind == PickleNode::Kind::object) objects.insert(node.text);
    }
    for (const char* name : {"pyannote.audio.core.task.Specifications",
                             "pyannote.audio.core.task.Problem.MONO_LABEL_CLASSIFICATION",
                             "pyannote.audio.core.task.Resolution.FRAME", "torch.torch_version.TorchVersion",
                             "pytorch_lightning.callbacks.early_stopping.EarlyStopping"}) {
        EXPECT_TRUE(objects.contains(name)) << name;
    }
}

TEST(TorchCheckpoint, keepsSharedAndSelfReferringValuesInert) {
    // A list appended to itself through the memo, then a dictionary holding it.
    const auto pickle = "\x80\x02]q\x00h\x00" "a0}X\x01\x00\x00\x00"s + "lh\x00s."s;
    const auto parsed = TorchPickle::parse(pickle, "model.pt");
    const auto& root = parsed.nodes()[parsed.root()];
    ASSERT_EQ(root.kind, PickleNode::Kind::dict);
    const auto& list = parsed.nodes()[root.items[1]];
    ASSERT_EQ(list.kind, PickleNode::Kind::list);
    EXPECT_EQ(list.items, (std::vector<std::size_t>{root.items[1]}));
}

// A checkpoint archive around `pickle` with a float storage "0" of `bytes`.
fs::path writeCheckpoint(const TemporaryFolder& folder, const std::string& pickle, const std::string& storage) {
    const auto path = folder / "model.pt";
    testsupport::writeZip(path, {{"archive/data.pkl", pickle}, {"archive/data/0", storage}});
    return path;
}

TEST(TorchCheckpoint, refusesStoragesAndViewsThatReachPastTheData) {
    const TemporaryFolder folder;
    const std::string fourFloats(16, '\0');
    struct Case {
        const char* what;
        std::string pickle;
        std::string storage;
        const char* sentenceEnd;
    };
    const std::vector<Case> cases = {
        {"a storage record longer than its entry", testsupport::tensorPickle(5, 0, {5}, {1}), fourFloats,
         "has a storage record for the tensor w that reaches past the end of its data."},
        {"a view one element too long", testsupport::tensorPickle(4, 0, {5}, {1}), fourFloats,
         "has a tensor w that reaches past the end of its storage."},
        {"an offset past the end", testsupport::tensorPickle(4, 4, {1}, {1}), fourFloats,
         "has a tensor w that reaches past the end of its storage."},
        {"a stride past the end", testsupport::tensorPickle(4, 0, {2}, {4}), fourFloats,
         "has a tensor w that reaches past the end of its storage."},
        {"an empty storage entry", testsupport::tensorPickle(4, 0, {4}, {1}), "",
         "has a storage record for the tensor w that reaches past the end of its data."},
        {"sizes and strides of different ranks", testsupport::tensorPickle(4, 0, {2, 2}, {1}), fourFloats,
         "rebuilds a tensor with a damaged shape."},
        // 16.6 million copies of one element, all inside the storage.
        {"a stride of 0 repeating one element", testsupport::tensorPickle(1, 0, {255, 255, 255}, {0, 0, 0}),
         fourFloats, "has a tensor w with more elements than its storage holds."},
        {"overlapping strides holding more than the storage", testsupport::tensorPickle(4, 0, {3, 2}, {1, 1}),
         fourFloats, "has a tensor w with more elements than its storage holds."},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.what);
        const auto path = writeCheckpoint(folder, refused.pickle, refused.storage);
        EXPECT_EQ(testsupport::thrownMessage([&] { TorchCheckpoint::read(path); }),
                  "The model file model.pt "s + refused.sentenceEnd);
    }
    // The same shapes inside the data are read, a repeating view no larger
    // than its storage too.
    const auto inside = writeCheckpoint(folder, testsupport::tensorPickle(4, 1, {3}, {1}), fourFloats);
    EXPECT_EQ(TorchCheckpoint::read(inside).at("w").floats.size(), 3u);
    std::string counting;
    for (const float value : {1.5f, 2.5f, 3.5f, 4.5f}) counting.append(reinterpret_cast<const char*>(&value), 4);
    const auto repeating = writeCheckpoint(folder, testsupport::tensorPickle(4, 1, {2, 2}, {0, 1}), counting);
    EXPECT_EQ(TorchCheckpoint::read(repeating).at("w").floats, (std::vector<float>{2.5f, 3.5f, 2.5f, 3.5f}));
}

// A text of the pickle: BINUNICODE.
std::string pickledText(const std::string& text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    std::string bytes = "X";
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((length >> shift) & 0xff);
    return bytes + text;
}

// The pickle of `levels` dictionaries over the checkpoint {"w": <tensor of
// `count` floats>} (an empty dictionary for none): each holds the one below
// under the keys "a", "b", ... (`keys` of them), shared through the memo, so
// that the bottom is reached by keys^levels names ("a.a.w", "a.b.w", ...)
// from a pickle of a few bytes per key.
std::string fannedOutPickle(int levels, int keys, int count) {
    auto pickle = count > 0 ? testsupport::tensorPickle(count, 0, {count}, {1}) : "\x80\x02}."s;
    pickle.pop_back();  // STOP
    pickle += "q\x00"s;
    for (int level = 0; level < levels; ++level) {
        pickle += "0}(";  // the one below stays in the memo only
        for (int key = 0; key < keys; ++key) {
            pickle += pickledText(std::string(1, static_cast<char>('a' + key))) + "h" + static_cast<char>(level);
        }
        pickle += "uq"s + static_cast<char>(level + 1);
    }
    return pickle + ".";
}

// Dictionaries shared under many names are read as far as the pickle's size
// allows: the walk and the copies are counted against it, so that a file of
// a kilobyte is refused at once instead of reaching its tensor by 10^14
// paths, or copying it a thousand times.
TEST(TorchCheckpoint, boundsTheNamesAndCopiesOfSharedValuesByTheFilesSize) {
    const TemporaryFolder folder;
    struct Case {
        const char* what;
        int levels;
        int keys;
        int count;
        const char* sentenceEnd;  // nothing: read
        std::size_t tensors;
    };
    const std::vector<Case> cases = {
        {"ten keys on fourteen levels", 14, 10, 0, "reaches its values by more paths than its size allows.", 0},
        {"a storage of 1 KB copied ten times", 1, 10, 255, "repeats its tensors more often than its size allows.", 0},
        {"a tensor shared under four names", 2, 2, 255, nullptr, 4},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto path = writeCheckpoint(folder, fannedOutPickle(test.levels, test.keys, test.count),
                                          std::string(static_cast<std::size_t>(test.count) * 4, '\0'));
        if (test.sentenceEnd != nullptr) {
            EXPECT_EQ(testsupport::thrownMessage([&] { TorchCheckpoint::read(path); }),
                      "The model file model.pt "s + test.sentenceEnd);
            continue;
        }
        const auto tensors = TorchCheckpoint::read(path);
        EXPECT_EQ(tensors.size(), test.tensors);
        EXPECT_TRUE(tensors.contains("b.a.w"));
    }
}

// A list of 200 values turned into a set `times` times.
std::string repeatedSets(int times) {
    std::string pickle = "\x80\x02(" + std::string(200, 'N') + "lq\x00" "0c__builtin__\nset\nq\x01" "0"s;
    for (int copy = 0; copy < times; ++copy) pickle += "h\x01h\x00\x85R0"s;
    return pickle + "N.";
}

// An enum member of an enum member of ... of an inert class, `times` deep,
// each one's name 200 characters longer than the one before.
std::string growingMembers(int times) {
    std::string pickle = "\x80\x02" "c__builtin__\ngetattr\nq\x01" "0cpyannote\nTask\nq\x02" "0"s +
                         pickledText(std::string(200, 'm')) + "q\x03" "0";
    for (int member = 0; member < times; ++member) pickle += "h\x01h\x02h\x03\x86Rq\x02" "0"s;
    return pickle + "N.";
}

// Instructions that copy or concatenate what the memo holds cost the work
// they make: a pickle asking for more than its size allows is refused, the
// same instructions a few times are read.
TEST(TorchCheckpoint, refusesPicklesThatAskForMoreWorkThanTheirSize) {
    const std::pair<const char*, std::string (*)(int)> kinds[] = {{"sets", repeatedSets},
                                                                   {"members", growingMembers}};
    for (const auto& [what, pickleOf] : kinds) {
        SCOPED_TRACE(what);
        EXPECT_EQ(testsupport::thrownMessage([&] { TorchPickle::parse(pickleOf(200), "model.pt"); }),
                  "The model file model.pt asks for more work than its size allows.");
        EXPECT_EQ(TorchPickle::parse(pickleOf(3), "model.pt").nodes().back().kind, PickleNode::Kind::none);
    }
}

TEST(TorchCheckpoint, refusesArchivesThatAreNotWholeCheckpoints) {
    const TemporaryFolder folder;
    const auto original = testsupport::readFileBytes(testsupport::upstreamFixtures() / "tiny.pt");
    const auto truncated = folder / "truncated.pt";
    testsupport::writeFileBytes(truncated, original.substr(0, original.size() - 40));
    EXPECT_EQ(testsupport::thrownMessage([&] { TorchCheckpoint::read(truncated); }),
              "The model file truncated.pt is not a readable zip archive.");

    const auto noPickle = folder / "nopickle.pt";
    testsupport::writeZip(noPickle, {{"archive/version", "3\n"}});
    EXPECT_EQ(testsupport::thrownMessage([&] { TorchCheckpoint::read(noPickle); }),
              "The model file nopickle.pt is not a torch checkpoint.");

    const auto link = folder / "link.pt";
    fs::create_symlink(testsupport::upstreamFixtures() / "tiny.pt", link);
    EXPECT_EQ(testsupport::thrownMessage([&] { TorchCheckpoint::read(link); }), "Cannot open the model file link.pt.");
}

// Whatever a damaged input holds, reading it gives values or a refusal.
template <class Read>
void expectValueOrRefusal(const Read& read) {
    try {
        read();
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << error.what();
    }
}

std::string mutated(std::string bytes, std::mt19937& random) {
    const int changes = std::uniform_int_distribution<int>(1, 4)(random);
    for (int change = 0; change < changes && !bytes.empty(); ++change) {
        const auto at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random);
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0: bytes[at] = static_cast<char>(random()); break;
            case 1: bytes.erase(at, std::uniform_int_distribution<std::size_t>(1, 8)(random)); break;
            default: bytes.insert(at, 1, static_cast<char>(random())); break;
        }
    }
    return bytes;
}

TEST(TorchCheckpoint, survivesMutatedPicklesAndArchives) {
    const TemporaryFolder folder;
    const auto fixture = testsupport::upstreamFixtures() / "tiny.pt";
    const auto entries = testsupport::zipEntries(fixture);
    const auto original = testsupport::readFileBytes(fixture);
    std::mt19937 random(20261218);
    for (int round = 0; round < 150; ++round) {
        // The pickle, re-packed with right checksums so the mutation reaches the reader.
        auto changed = entries;
        for (auto& [name, data] : changed) {
            if (name.ends_with("data.pkl")) data = mutated(data, random);
        }
        const auto path = folder / "fuzz.pt";
        testsupport::writeZip(path, changed);
        expectValueOrRefusal([&] { TorchCheckpoint::read(path); });
        // The archive's own bytes.
        testsupport::writeFileBytes(path, mutated(original, random));
        expectValueOrRefusal([&] { TorchCheckpoint::read(path); });
    }
}

}  // namespace TorchCheckpointTests
}  // namespace auren
