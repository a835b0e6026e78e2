#pragma once

#include <memory>

#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"

namespace auren {

// The local model as the one call the text repairs make of a language model
// (instructions, prompt and stop token in, the answer out): the instructions
// as the system message and the prompt as the user's message, in the model
// file's own chat form (QwenTidy's ChatML form when the file names none
// llama.cpp knows), answered by `model` within `budget`.
// The function shares the model, so a call that its caller stopped waiting
// for can still end on the model's queue; calls from any number of threads
// run one after another there.
namespace LocalModelFunction {

ModelFunction over(std::shared_ptr<LlamaModel> model, LlamaModel::Budget budget);

}  // namespace LocalModelFunction

}  // namespace auren
