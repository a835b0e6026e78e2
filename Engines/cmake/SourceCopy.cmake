# The engines compile a few of their packages' files as changed copies
# (cmake/GgmlBarrier.cmake, cmake/WhisperCrossAttention.cmake,
# cmake/GgmlAttentionSplit.cmake). Each change
# replaces a passage that must be there word for word, so that another
# version of a package fails the configure instead of building unchanged.
#
# engines_source_replace(<file's name> <text variable> <old> <new>)
#   Replaces <old> by <new> in the variable; fails when <old> is not in it.
# engines_source_write(<path> <text>)
#   Writes the copy, only when its text changed (so it is not rebuilt at
#   every configure).

function(engines_source_replace name text_var old new)
  string(FIND "${${text_var}}" "${old}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${name} does not hold the code the engines replace:\n${old}")
  endif()
  string(REPLACE "${old}" "${new}" replaced "${${text_var}}")
  set(${text_var} "${replaced}" PARENT_SCOPE)
endfunction()

function(engines_source_write path text)
  set(written "")
  if(EXISTS "${path}")
    file(READ "${path}" written)
  endif()
  if(NOT written STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()
