/*
 * Parses an ONNX protobuf and takes from one branch of its graph the float constants named in a
 * fixed table. Control starts in read(), which finds the branch by following the graph's wiring,
 * indexes that branch's constants by tensor name and then walks the table, copying out one tensor
 * per entry. The helpers return pointers and references into the parsed ModelProto, so their
 * results are good only while that object lives, whereas the tensors handed back own their values.
 * A missing name, a different shape or another element type ends in an exception, not in a shorter
 * list.
 */
#include "SileroWeights.hpp"

#include <onnx/onnx_pb.h>

#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace auren::engines {

namespace {

// Searches the outputs of the nodes in `graph` itself and does not descend into the bodies of If
// nodes. Gives null for a name no node produces, such as a graph input, so callers test the
// result.
const onnx::NodeProto* producerOf(const onnx::GraphProto& graph, const std::string& output) {
    for (const auto& node : graph.node())
        for (const auto& name : node.output())
            if (name == output) return &node;
    return nullptr;
}

// Accepts only a Constant that carries its value as a tensor; one that uses another attribute,
// such as value_int, gives null like a node of another type.
const onnx::TensorProto* constantValue(const onnx::NodeProto& node) {
    if (node.op_type() != "Constant") return nullptr;
    for (const auto& attribute : node.attribute())
        if (attribute.name() == "value" && attribute.has_t()) return &attribute.t();
    return nullptr;
}

// The value of a scalar integer constant, if `tensor` is one.
bool scalarInteger(const onnx::TensorProto& tensor, std::int64_t& value) {
    // An empty dimension list leaves the product at 1, so a true scalar passes along with shapes
    // such as [1] or [1, 1], while [2] is refused.
    std::int64_t elements = 1;
    for (const auto dim : tensor.dims()) elements *= dim;
    if (elements != 1) return false;
    if (tensor.data_type() == onnx::TensorProto::INT64) {
        if (tensor.int64_data_size() == 1) {
            value = tensor.int64_data(0);
            return true;
        }
        // ONNX may keep a tensor's values in the typed field or as raw bytes, so the second form
        // is tried when the first does not hold exactly one number.
        if (tensor.raw_data().size() == sizeof(std::int64_t)) {
            std::memcpy(&value, tensor.raw_data().data(), sizeof value);
            return true;
        }
    }
    if (tensor.data_type() == onnx::TensorProto::INT32 && tensor.int32_data_size() == 1) {
        value = tensor.int32_data(0);
        return true;
    }
    return false;
}

// Whether the node computes `sr == 16000`.
bool testsSixteenKilohertz(const onnx::GraphProto& graph, const onnx::NodeProto& equal) {
    if (equal.op_type() != "Equal" || equal.input_size() != 2) return false;
    // Two flags instead of fixed positions, because Equal may have its operands in either order:
    // `sr == 16000` and `16000 == sr` both pass, and a comparison with 8000 leaves `sixteen`
    // false.
    bool rate = false;
    bool sixteen = false;
    for (const auto& input : equal.input()) {
        if (input == "sr") {
            rate = true;
            continue;
        }
        const onnx::NodeProto* producer = producerOf(graph, input);
        const onnx::TensorProto* value = producer ? constantValue(*producer) : nullptr;
        std::int64_t number = 0;
        if (value && scalarInteger(*value, number) && number == 16000) sixteen = true;
    }
    return rate && sixteen;
}

// Recognises the If by what its condition computes, so other If nodes in the graph are passed
// over. The result refers into `graph` and must not outlive it.
const onnx::GraphProto& sixteenKilohertzBranch(const onnx::GraphProto& graph) {
    for (const auto& node : graph.node()) {
        if (node.op_type() != "If" || node.input_size() != 1) continue;
        const onnx::NodeProto* condition = producerOf(graph, node.input(0));
        if (!condition || !testsSixteenKilohertz(graph, *condition)) continue;
        for (const auto& attribute : node.attribute())
            if (attribute.name() == "then_branch" && attribute.has_g()) return attribute.g();
    }
    throw std::runtime_error("the model has no branch for 16 kHz input (an If node on sr == 16000)");
}

// `count` is the product of the dimensions, and the stored data has to match it exactly. For [128,
// 129, 3] that is 49536 values, or 198144 bytes in the raw form.
std::vector<float> floatsOf(const onnx::TensorProto& tensor, std::size_t count) {
    if (tensor.data_type() != onnx::TensorProto::FLOAT)
        throw std::runtime_error(tensor.name() + " does not hold 32-bit floats");
    std::vector<float> values(count);
    if (tensor.raw_data().size() == count * sizeof(float)) {
        std::memcpy(values.data(), tensor.raw_data().data(), count * sizeof(float));
    } else if (static_cast<std::size_t>(tensor.float_data_size()) == count) {
        std::copy(tensor.float_data().begin(), tensor.float_data().end(), values.begin());
    } else {
        throw std::runtime_error(tensor.name() + " holds a number of values that does not match its dimensions");
    }
    return values;
}

}  // namespace

// The order here is the order of read()'s result. The shapes chain: each encoder layer's second
// dimension is the first dimension of the layer before it (128, 64, 64), and the last layer's 128
// is the width that weight_ih takes.
const std::vector<SileroWeights::Expected>& SileroWeights::expected() {
    static const std::vector<Expected> tensors = {
        {"stft.forward_basis_buffer", {258, 1, 256}},
        {"encoder.0.reparam_conv.weight", {128, 129, 3}},
        {"encoder.0.reparam_conv.bias", {128}},
        {"encoder.1.reparam_conv.weight", {64, 128, 3}},
        {"encoder.1.reparam_conv.bias", {64}},
        {"encoder.2.reparam_conv.weight", {64, 64, 3}},
        {"encoder.2.reparam_conv.bias", {64}},
        {"encoder.3.reparam_conv.weight", {128, 64, 3}},
        {"encoder.3.reparam_conv.bias", {128}},
        {"decoder.rnn.weight_ih", {512, 128}},
        {"decoder.rnn.weight_hh", {512, 128}},
        {"decoder.rnn.bias_ih", {512}},
        {"decoder.rnn.bias_hh", {512}},
        {"decoder.decoder.2.weight", {1, 128, 1}},
        {"decoder.decoder.2.bias", {1}},
    };
    return tensors;
}

std::vector<SileroTensor> SileroWeights::read(const std::filesystem::path& onnxModel) {
    std::ifstream input(onnxModel, std::ios::binary);
    if (!input) throw std::runtime_error("cannot open " + onnxModel.string());
    // Owns everything that `branch` and `constants` point to, so it has to stay in scope until the
    // values are copied below.
    onnx::ModelProto model;
    if (!model.ParseFromIstream(&input)) throw std::runtime_error(onnxModel.string() + " is not an ONNX model");
    const onnx::GraphProto& branch = sixteenKilohertzBranch(model.graph());

    std::map<std::string, const onnx::TensorProto*> constants;
    // The key is the name inside the tensor, not the node's output name. Tensors without a name
    // are left out, and emplace keeps the first of two with the same name.
    for (const auto& node : branch.node())
        if (const onnx::TensorProto* value = constantValue(node); value && !value->name().empty())
            constants.emplace(value->name(), value);

    std::vector<SileroTensor> tensors;
    // Walking the table and not the map fixes the order and ignores constants the table does not
    // list.
    for (const auto& wanted : expected()) {
        const auto found = constants.find(wanted.name);
        if (found == constants.end()) throw std::runtime_error(std::string("the 16 kHz branch has no ") + wanted.name);
        const onnx::TensorProto& tensor = *found->second;
        const std::vector<std::int64_t> dims(tensor.dims().begin(), tensor.dims().end());
        if (dims != wanted.dims) throw std::runtime_error(std::string(wanted.name) + " has unexpected dimensions");
        // The dimensions already equal the table's, so they are positive here and the cast to an
        // unsigned type cannot wrap.
        std::size_t count = 1;
        for (const auto dim : dims) count *= static_cast<std::size_t>(dim);
        tensors.push_back({wanted.name, dims, floatsOf(tensor, count)});
    }
    return tensors;
}

}  // namespace auren::engines
