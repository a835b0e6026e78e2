// espeak-ng and flite with its five English voices: the system voices, opened at the first call of one
// of the functions the modules call (LazyLibrary.hpp).

#include "AurenCore/Libraries/LazyLibrary.hpp"

// Defines, on x86-64, the entry points of espeak-ng, flite and the flite voices as jumps resolved
// at their first call. Each voice is a library of its own, so calling one `register_` function
// does not make this code open the other voices. The first call must pass its arguments on intact:
// `feat_set_float` takes a float in a vector register, and `espeak_Synth` has eight arguments, two
// of them on the stack, which `auren_lazy_bind` leaves where they are.
AUREN_LAZY_LIBRARY(espeak_ng, AUREN_SONAME_ESPEAK_NG)
AUREN_LAZY_FUNCTION(espeak_ng, espeak_GetCurrentVoice)
AUREN_LAZY_FUNCTION(espeak_ng, espeak_Initialize)
AUREN_LAZY_FUNCTION(espeak_ng, espeak_ListVoices)
AUREN_LAZY_FUNCTION(espeak_ng, espeak_SetParameter)
AUREN_LAZY_FUNCTION(espeak_ng, espeak_SetSynthCallback)
AUREN_LAZY_FUNCTION(espeak_ng, espeak_SetVoiceByName)
AUREN_LAZY_FUNCTION(espeak_ng, espeak_SetVoiceByProperties)
AUREN_LAZY_FUNCTION(espeak_ng, espeak_Synth)

AUREN_LAZY_LIBRARY(flite, AUREN_SONAME_FLITE)
AUREN_LAZY_FUNCTION(flite, audio_streaming_info_val)
AUREN_LAZY_FUNCTION(flite, delete_wave)
AUREN_LAZY_FUNCTION(flite, feat_float)
AUREN_LAZY_FUNCTION(flite, feat_present)
AUREN_LAZY_FUNCTION(flite, feat_remove)
AUREN_LAZY_FUNCTION(flite, feat_set)
AUREN_LAZY_FUNCTION(flite, feat_set_float)
AUREN_LAZY_FUNCTION(flite, flite_init)
AUREN_LAZY_FUNCTION(flite, flite_text_to_wave)
AUREN_LAZY_FUNCTION(flite, new_audio_streaming_info)

AUREN_LAZY_LIBRARY(flite_cmu_us_kal, AUREN_SONAME_FLITE_CMU_US_KAL)
AUREN_LAZY_FUNCTION(flite_cmu_us_kal, register_cmu_us_kal)

AUREN_LAZY_LIBRARY(flite_cmu_us_kal16, AUREN_SONAME_FLITE_CMU_US_KAL16)
AUREN_LAZY_FUNCTION(flite_cmu_us_kal16, register_cmu_us_kal16)

AUREN_LAZY_LIBRARY(flite_cmu_us_awb, AUREN_SONAME_FLITE_CMU_US_AWB)
AUREN_LAZY_FUNCTION(flite_cmu_us_awb, register_cmu_us_awb)

AUREN_LAZY_LIBRARY(flite_cmu_us_rms, AUREN_SONAME_FLITE_CMU_US_RMS)
AUREN_LAZY_FUNCTION(flite_cmu_us_rms, register_cmu_us_rms)

AUREN_LAZY_LIBRARY(flite_cmu_us_slt, AUREN_SONAME_FLITE_CMU_US_SLT)
AUREN_LAZY_FUNCTION(flite_cmu_us_slt, register_cmu_us_slt)
