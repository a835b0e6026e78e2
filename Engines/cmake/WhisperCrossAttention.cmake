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
# For each window DTW decodes the window's tokens once more, all at once, to
# read that attention; the decoder then also worked out the next-token
# scores of every one of those tokens, though only the last one's are read
# (the vocabulary's 51,865 scores a token: on base, about 3 % of a final
# transcript's CPU time went there). In that pass the copy works out the
# last token's scores alone; what DTW reads, and so every word time, stays
# as it was.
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
  # The pass that reads the attention for DTW scores its last token alone.
  engines_source_replace(whisper.cpp text
"    //cur = wsp_ggml_view_2d(ctx0, cur, cur->ne[0], 1, cur->nb[1], (cur->ne[1] - 1)*cur->nb[1]);
"
"    //cur = wsp_ggml_view_2d(ctx0, cur, cur->ne[0], 1, cur->nb[1], (cur->ne[1] - 1)*cur->nb[1]);
    if (save_alignment_heads_QKs) {
        cur = wsp_ggml_view_2d(ctx0, cur, cur->ne[0], 1, cur->nb[1], (cur->ne[1] - 1)*cur->nb[1]);
    }
")
  # The scores read back: a token's own row, or the last row where only the
  # last token was scored.
  engines_source_replace(whisper.cpp text
"        wsp_ggml_backend_tensor_get(logits, logits_out.data() + (n_vocab*i), sizeof(float)*(n_vocab*i), sizeof(float)*n_vocab);"
"        const int row = i - (n_tokens - (int) wsp_ggml_nrows(logits));
        if (row < 0) {
            continue;
        }
        wsp_ggml_backend_tensor_get(logits, logits_out.data() + (n_vocab*i), sizeof(float)*(n_vocab*row), sizeof(float)*n_vocab);")
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/whisper-cross-attention.cpp")
  engines_source_write("${copy}" "${text}")
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()
