#pragma once

// The files the engines load, made from pinned hub files by the test tools
// (see TestModels.hpp): how each is made and checked. `all()` is what
// `auren-test-models prefetch` makes.

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "Support/TestModels.hpp"

namespace auren::testsupport::TestModelConversions {

inline constexpr std::string_view whisperTinyRepository = "openai/whisper-tiny";
inline constexpr std::string_view whisperBaseRepository = "openai/whisper-base";

// A Whisper checkpoint of `hubRepository` (`size` names it) in whisper.cpp's
// model file, its large matrices of
// `type` ("f16" or "q8_0"): converted, read back against the checkpoint
// (check_whisper_ggml.py), then loaded and run on a short sentence by
// whisper.cpp (auren-test-models check-whisper), which a vocabulary without
// its byte decoding does not survive. `extra` adds words to the converter's
// command (the tests' faults). Python runs with -B: it writes no bytecode into
// the source tree.
inline TestModelConversion whisperOf(std::string_view hubRepository, const std::string& size, const std::string& type,
                                     const std::vector<std::string>& extra = {}) {
    const std::string repository(hubRepository);
    const std::vector<std::string> inputs = {"--safetensors", "{safetensors}", "--config", "{config}",
                                             "--vocab", "{vocab}", "--preprocessor", "{preprocessor}"};
    std::vector<std::string> convert = {"{python}", "-B", "{tools}/convert_whisper_ggml.py", "--type", type,
                                        "--output", "{output}"};
    convert.insert(convert.end(), inputs.begin(), inputs.end());
    convert.insert(convert.end(), extra.begin(), extra.end());
    std::vector<std::string> readBack = {"{python}", "-B", "{tools}/check_whisper_ggml.py", "--type", type,
                                         "--file", "{output}"};
    readBack.insert(readBack.end(), inputs.begin(), inputs.end());
    std::string name = "ggml-whisper-" + size + "-" + type;
    for (const std::string& word : extra) name += word;
    return TestModelConversion{
        name + ".bin",
        {{"safetensors", repository, "model.safetensors"},
         {"config", repository, "config.json"},
         {"vocab", repository, "vocab.json"},
         {"preprocessor", repository, "preprocessor_config.json"}},
        {convert, readBack, {"{checker}", "check-whisper", "{output}"}},
    };
}

inline TestModelConversion whisperTiny(const std::string& type, const std::vector<std::string>& extra = {}) {
    return whisperOf(whisperTinyRepository, "tiny", type, extra);
}

// openai/whisper-base made and checked the same way: the model the live
// transcript's quality is measured with, and the benchmarks'.
inline TestModelConversion whisperBase(const std::string& type) {
    return whisperOf(whisperBaseRepository, "base", type);
}

inline constexpr std::string_view smolLM2Repository = "HuggingFaceTB/SmolLM2-135M-Instruct";
inline constexpr std::string_view smolLM2_360MRepository = "HuggingFaceTB/SmolLM2-360M-Instruct";
inline constexpr std::string_view smolLM2_1_7BRepository = "HuggingFaceTB/SmolLM2-1.7B-Instruct";

// HuggingFaceTB/SmolLM2-135M-Instruct (or another SmolLM2 instruct checkpoint
// of the same layout, `repository`) in llama.cpp's GGUF file, its 2-D
// weights of `type` ("f16" or "q8_0"): converted, then read back against the
// checkpoint, with a float32 forward pass over the file's weights that must
// give the checkpoint's greedy tokens (check_smollm2_gguf.py). The file is
// named after the repository: "smollm2-135m-instruct-q8_0.gguf".
inline TestModelConversion smolLM2(const std::string& type, std::string_view repository = smolLM2Repository) {
    const std::string hub(repository);
    const std::vector<std::string> inputs = {"--safetensors", "{safetensors}", "--config",           "{config}",
                                             "--tokenizer",   "{tokenizer}",   "--tokenizer-config", "{tokenizerConfig}"};
    std::vector<std::string> convert = {"{python}", "-B", "{tools}/convert_smollm2_gguf.py", "--type", type,
                                        "--out", "{output}"};
    convert.insert(convert.end(), inputs.begin(), inputs.end());
    std::vector<std::string> check = {"{python}", "-B", "{tools}/check_smollm2_gguf.py", "--gguf", "{output}"};
    check.insert(check.end(), inputs.begin(), inputs.end());
    std::string name = hub.substr(hub.find('/') + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return TestModelConversion{
        name + "-" + type + ".gguf",
        {{"safetensors", hub, "model.safetensors"},
         {"config", hub, "config.json"},
         {"tokenizer", hub, "tokenizer.json"},
         {"tokenizerConfig", hub, "tokenizer_config.json"}},
        {convert, check},
    };
}

// HuggingFaceTB/SmolLM2-360M-Instruct in Q8_0: the model whose answers are
// good enough to judge (135M mostly repeats the question or rambles).
inline TestModelConversion smolLM2_360M() { return smolLM2("q8_0", smolLM2_360MRepository); }

// HuggingFaceTB/SmolLM2-1.7B-Instruct in Q8_0 (about 1.8 GB): the best chat
// model the hub serves here, for titles, summaries and word fixes on real
// weights. Checked as the smaller ones are: check_smollm2_gguf.py reads one
// tensor at a time (about 1.1 GB at its peak for this one).
inline TestModelConversion smolLM2_1_7B() { return smolLM2("q8_0", smolLM2_1_7BRepository); }

inline constexpr std::string_view segmentationRepository = "onnx-community/pyannote-segmentation-3.0";

// onnx-community/pyannote-segmentation-3.0's ONNX export as the torch state
// dict the speaker install reads from segmentation/pytorch_model.bin
// (convert_segmentation_checkpoint.py), read back against the ONNX file and
// run in float64 against onnxruntime on a window of speech
// (check_segmentation_checkpoint.py).
inline TestModelConversion segmentation() {
    return TestModelConversion{
        "pyannote-segmentation-3.0-pytorch_model.bin",
        {{"onnx", std::string(segmentationRepository), "onnx/model.onnx"}},
        {{"{python}", "-B", "{tools}/convert_segmentation_checkpoint.py", "--onnx", "{onnx}", "--output", "{output}"},
         {"{python}", "-B", "{tools}/check_segmentation_checkpoint.py", "--onnx", "{onnx}", "--checkpoint",
          "{output}"}},
    };
}

// The segmentation checkpoint as a converter with one known fault writes it
// (convert_segmentation_checkpoint.py --mutate: "gate-order",
// "direction-order" or "transpose"), for the tests that must catch it.
inline TestModelConversion segmentationMutated(const std::string& fault) {
    return TestModelConversion{
        "pyannote-segmentation-3.0-" + fault + "-pytorch_model.bin",
        {{"onnx", std::string(segmentationRepository), "onnx/model.onnx"}},
        {{"{python}", "-B", "{tools}/convert_segmentation_checkpoint.py", "--onnx", "{onnx}", "--output", "{output}",
          "--mutate", fault}},
    };
}

// What the segmentation network must give on one 10 s window, as JSON: the
// window's 16-bit samples (flite, two voices), onnxruntime's log-probabilities
// on the ONNX file and a float64 pass over the converted checkpoint as the
// install keeps it, and the same for each clip (noise, one voice, two
// overlapping voices, a window cut from a meeting) with the float64 pass
// over the checkpoint's F32 weights as written too (check_segmentation_checkpoint.py, which converts the ONNX
// file again on its own; the result is the same file as segmentation()'s).
inline TestModelConversion segmentationReference() {
    return TestModelConversion{
        "pyannote-segmentation-3.0-reference.json",
        {{"onnx", std::string(segmentationRepository), "onnx/model.onnx"}},
        {{"{python}", "-B", "{tools}/check_segmentation_checkpoint.py", "--onnx", "{onnx}", "--reference-out",
          "{output}"}},
    };
}

// Every conversion the tests use.
inline std::vector<TestModelConversion> all() {
    return {whisperTiny("f16"),
            whisperTiny("q8_0"),
            whisperBase("q8_0"),
            smolLM2("f16"),
            smolLM2("q8_0"),
            smolLM2_360M(),
            smolLM2_1_7B(),
            segmentation(),
            segmentationReference(),
            segmentationMutated("gate-order"),
            segmentationMutated("direction-order"),
            segmentationMutated("transpose")};
}

}  // namespace auren::testsupport::TestModelConversions
