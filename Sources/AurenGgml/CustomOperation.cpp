/*
 * Builds the ggml node behind both `add` templates from the sources, the kernel's call and its
 * state pointer.
 */
#include "AurenGgml/CustomOperation.hpp"

#include "AurenCore/Base/AurenError.hpp"

#include <ggml.h>

namespace auren {

lm_ggml_tensor* CustomOperation::node(lm_ggml_context* context, Call call, void* data) const {
    lm_ggml_tensor* given[LM_GGML_MAX_SRC] = {};
    int count = 0;
    for (lm_ggml_tensor* source : sources) {
        if (source == nullptr) break;
        // Checked before the store, so one source too many throws instead of writing past the
        // array.
        if (count == LM_GGML_MAX_SRC) throw AurenError::invalidInput("An engine operation has too many sources.");
        given[count++] = source;
    }
    return lm_ggml_custom_4d(context, LM_GGML_TYPE_F32, extents[0], extents[1], extents[2], extents[3], given, count,
                             call, tasks == everyThread ? LM_GGML_N_TASKS_MAX : tasks, data);
}

}  // namespace auren
