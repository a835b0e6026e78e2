# whisper.cpp gives word times by dynamic time warping (DTW) over the
# attention its alignment heads pay to the audio, and it reads that attention
# only from the plain attention path: as published it turns DTW off whenever
# flash attention is on, so a caller that wants both word times and flash
# attention gets no word times. Only the decoder's attention to the audio
# feeds DTW, and only in the layers that hold alignment heads. The engines
# compile a copy of whisper.cpp that keeps flash attention everywhere and,
# while DTW is on, also works out the plain attention weights of the layers
# with alignment heads for DTW alone (the same products and soft-max as the
# plain path, over the same cache), instead of turning DTW off.
#
# engines_whisper_copy(<cpp folder> <output variable>)
#   Sets the output variable to the copy's path. Fails when the source does
#   not hold the code it replaces (another version of whisper.cpp).

include("${CMAKE_CURRENT_LIST_DIR}/SourceCopy.cmake")

function(engines_whisper_copy src out_var)
  set(source "${src}/whisper.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  file(READ "${source}" text)
  # The decoder's attention to the audio: beside flash attention, the
  # weights DTW reads.
  engines_source_replace(whisper.cpp text
"                cur = wsp_ggml_flash_attn_ext(ctx0, Q, Kcross, Vcross, nullptr, KQscale, 0.0f, 0.0f);

                cur = wsp_ggml_reshape_2d(ctx0, cur, n_state, n_tokens);
            } else {"
"                cur = wsp_ggml_flash_attn_ext(ctx0, Q, Kcross, Vcross, nullptr, KQscale, 0.0f, 0.0f);

                cur = wsp_ggml_reshape_2d(ctx0, cur, n_state, n_tokens);

                if (wctx.params.dtw_token_timestamps && wstate.aheads_masks.m[il] != nullptr) {
                    struct wsp_ggml_tensor * Kheard =
                        wsp_ggml_view_3d(ctx0, wstate.kv_cross.k,
                                n_state_head, n_audio_ctx, n_head,
                                wsp_ggml_element_size(wstate.kv_cross.k)*n_state,
                                wsp_ggml_element_size(wstate.kv_cross.k)*n_state_head,
                                wsp_ggml_element_size(wstate.kv_cross.k)*n_state*n_audio_ctx_pad*il);
                    struct wsp_ggml_tensor * KQ = wsp_ggml_mul_mat(ctx0, Kheard, Q);
                    struct wsp_ggml_tensor * KQ_soft_max = wsp_ggml_soft_max_ext(ctx0, KQ, nullptr, KQscale, 0.0f);
                    struct wsp_ggml_tensor * aheads_KQs = wsp_ggml_reshape_2d(ctx0, KQ_soft_max, KQ_soft_max->ne[0] * KQ_soft_max->ne[1], KQ_soft_max->ne[2]);
                    aheads_KQs = wsp_ggml_transpose(ctx0, aheads_KQs);
                    aheads_KQs = wsp_ggml_cont(ctx0, aheads_KQs);
                    aheads_KQs = wsp_ggml_mul_mat(ctx0, wstate.aheads_masks.m[il], aheads_KQs);
                    aheads_KQs = wsp_ggml_transpose(ctx0, aheads_KQs);
                    aheads_KQs = wsp_ggml_cont(ctx0, aheads_KQs);
                    aheads_KQs = wsp_ggml_reshape_3d(ctx0, aheads_KQs, KQ_soft_max->ne[0], KQ_soft_max->ne[1], wstate.aheads_masks.m[il]->ne[1]);
                    if (aheads_cross_QKs == NULL) {
                        aheads_cross_QKs = aheads_KQs;
                    } else {
                        aheads_cross_QKs = wsp_ggml_concat(ctx0, aheads_cross_QKs, aheads_KQs, 2);
                    }
                }
            } else {")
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
