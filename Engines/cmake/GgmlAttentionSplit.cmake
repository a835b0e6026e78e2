# ggml's flash attention for a single query over 512 or more keys (Whisper's
# decoder, a token at a time, attending to the audio; the local language
# model writing its answer a token at a time over a long prompt) splits the
# keys into one run per thread and then adds the runs' partial sums. Where
# the runs end, and so how the sums round, follows the number of threads: the
# same window came back with other token probabilities, other word times and
# now and then other words on 2, 3 or 4 threads, so a live transcript changed
# with how busy the computer was, and the local model's logits differed on
# 4,215 of 4,496 compared, so a summary or a tidied text did too. The engines
# compile a copy of ggml's CPU operators without that split: each head's
# query is then worked out whole by one thread, the same on any count (the
# heads still share the threads; measured on Whisper tiny, the decodes took
# the same time).
#
# engines_ggml_ops_copy(<cpp folder> <prefix> <output variable>)
#   Sets the output variable to the copy's path. Fails when the source does
#   not hold the code it replaces (another version of ggml).

include("${CMAKE_CURRENT_LIST_DIR}/SourceCopy.cmake")

function(engines_ggml_ops_copy src prefix out_var)
  set(source "${src}/ggml-cpu/ops.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  file(READ "${source}" text)
  engines_source_replace(ops.cpp text
    "    const bool use_split_kv_path = !use_ref && (neq1 == 1 && neq3 == 1)"
    "    const bool use_split_kv_path = false && (neq1 == 1 && neq3 == 1)")
  string(TOLOWER "${prefix}" lower)
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/ggml-${lower}ops.cpp")
  engines_source_write("${copy}" "${text}")
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()
