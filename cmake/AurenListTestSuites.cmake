# Writes the GoogleTest suites of TEST_EXECUTABLE into OUTPUT, one a line
# ("Suite", or "Prefix/Suite" for an instantiated parameterized suite).
# Run after each link (see AurenTestSuites.cmake).

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Cannot list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}${errors}")
endif()

set(suites "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite line starts in the first column and ends with "." (then perhaps
  # "  # TypeParam = ..."); its tests follow, indented.
  if(line MATCHES "^([^ ]+)\\.(  #.*)?$")
    string(APPEND suites "${CMAKE_MATCH_1}\n")
  endif()
endforeach()

set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL suites)
  file(WRITE "${OUTPUT}" "${suites}")
endif()
