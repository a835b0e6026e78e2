# CTest runs a test executable one GoogleTest suite at a time: an entry
# "<label>:<Suite>" runs `<executable> --gtest_filter=<Suite>.*`, labelled
# <label> and stopped after AUREN_TEST_TIMEOUT seconds. A process per suite
# instead of one per test keeps the cost of starting a large sanitized binary
# small, while CTest still runs the suites in parallel and a failing entry's
# output names each failing test ("[  FAILED  ] Suite.Test").
#
# The suites are listed after every link of the executable (into
# <executable>_suites.txt); CTest reads the list when it runs.

# A suite of the tool's own runs (cli:RecordStart) takes about 90 s alone and
# more beside other suites on two cores.
set(AUREN_TEST_TIMEOUT 300 CACHE STRING "Seconds a test suite may run before CTest stops it")

# Suites that measure the timing of real audio on a sound server run alone:
# beside other suites on a small machine their buffers arrive late. So do the
# suites that decode real models on ggml's threads for a minute or more: those
# threads spin while they wait for each other, and two such suites side by
# side on two cores each took over five minutes instead of one.
set(AUREN_SERIAL_SUITES RecordPauseResume WhisperRealModel LiveWhisperRealModel WordFixRealModel LlamaRealModel
    SegmentationRealModel)

# Suites that also carry a second label, as <Suite>=<label>: the summariser's
# run over the local model is a meeting test and a llama test.
set(AUREN_EXTRA_SUITE_LABELS MeetingSummarizerRealModel=llama)

# Suites of other programs that run a real model of the test model cache
# (cmake/AurenTestModels.cmake): they also carry the label models, need its
# fetch first, report themselves skipped as the models tests do without the
# cache, and run alone as the other real-model suites do.
set(AUREN_MODELS_SUITES FinalTranscript)

# auren_test_suites(<executable> <label> [ENVIRONMENT <NAME=value>...]
#                   [PROPERTIES <name> <value>...]): the entries also get the
# environment and the test properties given.
function(auren_test_suites target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ENVIRONMENT;PROPERTIES")
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>" "-DOUTPUT=${suites_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/AurenListTestSuites.cmake"
    BYPRODUCTS "${suites_file}"
    VERBATIM)

  set(properties "LABELS ${label} TIMEOUT ${AUREN_TEST_TIMEOUT}")
  while(arg_PROPERTIES)
    list(POP_FRONT arg_PROPERTIES name value)
    string(APPEND properties " ${name} [==[${value}]==]")
  endwhile()
  set(environment ${arg_ENVIRONMENT})
  if(AUREN_SANITIZE)
    # Leaks inside system libraries are not ours to fix (cmake/lsan-suppressions.txt).
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
  endif()
  if(environment)
    string(APPEND properties " ENVIRONMENT [==[${environment}]==]")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[${suites_file}]==])
  file(STRINGS [==[${suites_file}]==] suites)
  set(serial ${AUREN_SERIAL_SUITES})
  set(extra_labels ${AUREN_EXTRA_SUITE_LABELS})
  set(modelled ${AUREN_MODELS_SUITES})
  foreach(suite IN LISTS suites)
    add_test(\"${label}:\${suite}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"${label}:\${suite}\" PROPERTIES ${properties})
    list(FIND serial \"\${suite}\" at)
    if(NOT at EQUAL -1)
      set_tests_properties(\"${label}:\${suite}\" PROPERTIES RUN_SERIAL TRUE)
    endif()
    foreach(pair IN LISTS extra_labels)
      string(REPLACE \"=\" \";\" pair_parts \"\${pair}\")
      list(GET pair_parts 0 pair_suite)
      list(GET pair_parts 1 pair_label)
      if(pair_suite STREQUAL suite)
        set_tests_properties(\"${label}:\${suite}\" PROPERTIES LABELS \"${label};\${pair_label}\")
      endif()
    endforeach()
    list(FIND modelled \"\${suite}\" at)
    if(NOT at EQUAL -1 AND NOT \"${label}\" STREQUAL \"models\")
      set_tests_properties(\"${label}:\${suite}\" PROPERTIES LABELS \"${label};models\" RUN_SERIAL TRUE
        FIXTURES_REQUIRED test-models SKIP_REGULAR_EXPRESSION \"The test models are not available here\")
    endif()
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
