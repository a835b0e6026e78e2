# whisper.cpp gives word times by dynamic time warping (DTW) over the
# attention its alignment heads pay to the audio, and it reads that attention
# only from the plain attention path: as published it turns DTW off whenever
# flash attention is on, so a caller that wants both word times and flash
# attention gets no word times. Only the decoder's attention to the audio
# feeds DTW. The engines compile a copy of whisper.cpp that keeps flash
# attention for the encoder and the decoder's own tokens and takes the plain
# path for the decoder's attention to the audio (and the layout of that
# attention's cache) while DTW is on, instead of turning DTW off.
#
# engines_whisper_copy(<cpp folder> <output variable>)
#   Sets the output variable to the copy's path. Fails when the source does
#   not hold the code it replaces (another version of whisper.cpp).

include("${CMAKE_CURRENT_LIST_DIR}/SourceCopy.cmake")

function(engines_whisper_copy src out_var)
  set(source "${src}/whisper.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  file(READ "${source}" text)
  # The cross-attention cache, written by the encoder's last step.
  engines_source_replace(whisper.cpp text
"        if (wctx.params.flash_attn) {
            k = wsp_ggml_view_1d(ctx0, wstate.kv_cross.k, n_state*n_ctx,"
"        if (wctx.params.flash_attn && !wctx.params.dtw_token_timestamps) {
            k = wsp_ggml_view_1d(ctx0, wstate.kv_cross.k, n_state*n_ctx,")
  # The decoder's attention to the audio, read by DTW.
  engines_source_replace(whisper.cpp text
"            if (wctx.params.flash_attn) {
                struct wsp_ggml_tensor * Kcross ="
"            if (wctx.params.flash_attn && !wctx.params.dtw_token_timestamps) {
                struct wsp_ggml_tensor * Kcross =")
  engines_source_replace(whisper.cpp text
"    if (params.flash_attn && params.dtw_token_timestamps) {
        WHISPER_LOG_WARN(\"%s: dtw_token_timestamps is not supported with flash_attn - disabling\\n\", __func__);
        params.dtw_token_timestamps = false;
    }
"
"")
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/whisper-cross-attention.cpp")
  engines_source_write("${copy}" "${text}")
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()
