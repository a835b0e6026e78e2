# ggml's flash attention for a single query over 512 or more keys (Whisper's
# decoder, a token at a time, attending to the audio) splits the keys into one
# run per thread and then adds the runs' partial sums. Where the runs end, and
# so how the sums round, follows the number of threads: the same window came
# back with other token probabilities, other word times and now and then
# other words on 2, 3 or 4 threads, so a live transcript changed with how
# busy the computer was. The engines compile a copy of ggml's CPU operators
# for whisper.cpp without that split: each head's query is then worked out
# whole by one thread, the same on any count (the heads still share the
# threads; measured on tiny, the decodes took the same time).
#
# engines_whisper_ops_copy(<cpp folder> <output variable>)
#   Sets the output variable to the copy's path. Fails when the source does
#   not hold the code it replaces (another version of ggml).

include("${CMAKE_CURRENT_LIST_DIR}/SourceCopy.cmake")

function(engines_whisper_ops_copy src out_var)
  set(source "${src}/ggml-cpu/ops.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  file(READ "${source}" text)
  engines_source_replace(ops.cpp text
    "    const bool use_split_kv_path = !use_ref && (neq1 == 1 && neq3 == 1)"
    "    const bool use_split_kv_path = false && (neq1 == 1 && neq3 == 1)")
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/whisper-ggml-ops.cpp")
  engines_source_write("${copy}" "${text}")
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()
