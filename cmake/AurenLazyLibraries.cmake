# auren_lazy_libraries(<target> FUNCTIONS <file> HEADERS <targets>... LIBRARIES <library files>...)
#
# Libraries opened at the first call of one of their functions
# (AurenCore/Libraries/LazyLibrary.hpp) instead of at the program's start.
# <target> is an interface target with the headers, compile options and
# definitions of the HEADERS targets and none of their libraries, for the
# modules that call them. <file> (under Sources/AurenCore/Libraries/)
# declares the functions the modules call; it is compiled alone, with every
# library file's name for the dynamic loader as a definition,
# AUREN_SONAME_<NAME>="<soname>" (libavformat.so -> AUREN_SONAME_AVFORMAT,
# libflite_cmu_us_kal.so -> AUREN_SONAME_FLITE_CMU_US_KAL), so that a program
# takes in only the libraries' functions it calls.
function(auren_lazy_libraries target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FUNCTIONS" "HEADERS;LIBRARIES")
  add_library(${target} INTERFACE)
  foreach(headers ${arg_HEADERS})
    target_include_directories(${target} SYSTEM INTERFACE
      "$<TARGET_PROPERTY:${headers},INTERFACE_INCLUDE_DIRECTORIES>")
    target_compile_options(${target} INTERFACE "$<TARGET_PROPERTY:${headers},INTERFACE_COMPILE_OPTIONS>")
    target_compile_definitions(${target} INTERFACE "$<TARGET_PROPERTY:${headers},INTERFACE_COMPILE_DEFINITIONS>")
  endforeach()
  set(definitions)
  foreach(library ${arg_LIBRARIES})
    if(NOT library MATCHES "\\.so($|\\.)" OR NOT EXISTS "${library}")
      continue()
    endif()
    execute_process(COMMAND "${CMAKE_READELF}" -d "${library}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    set(soname)
    if(NOT failed AND dynamic MATCHES "\\(SONAME\\)[^[]*\\[([^]]+)\\]")
      set(soname "${CMAKE_MATCH_1}")
    endif()
    if(NOT soname)
      message(FATAL_ERROR "${library} names no SONAME: it cannot be opened at its first call")
    endif()
    get_filename_component(name "${library}" NAME)
    string(REGEX REPLACE "^lib" "" name "${name}")
    string(REGEX REPLACE "\\.so.*$" "" name "${name}")
    string(MAKE_C_IDENTIFIER "${name}" name)
    string(TOUPPER "${name}" name)
    list(APPEND definitions "AUREN_SONAME_${name}=\"${soname}\"")
  endforeach()
  set_source_files_properties("${PROJECT_SOURCE_DIR}/Sources/AurenCore/Libraries/${arg_FUNCTIONS}" PROPERTIES
    COMPILE_DEFINITIONS "${definitions}" SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  # The first-call jump is written for x86-64 (LazyLibrary.hpp); elsewhere
  # the libraries are linked, and opened at the program's start.
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_link_libraries(${target} INTERFACE ${arg_HEADERS} ${arg_LIBRARIES})
  endif()
endfunction()
