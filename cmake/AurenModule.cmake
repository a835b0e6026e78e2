# Helpers that give every module the same shape:
#   Sources/<Module>/**/*.cpp  -> static library <Module>, include root Sources/
#   Tests/<Module>Tests/**/*.cpp -> test executable <Module>Tests, labelled <label>,
#                                   one CTest entry per test suite (AurenTestSuites.cmake)

include("${CMAKE_CURRENT_LIST_DIR}/AurenTestSuites.cmake")

# The modules' sources in the sanitized Clang builds share a precompiled
# header of nlohmann/json and the standard headers most of them parse, as the
# tests do theirs (auren_share_test_headers): compiled once, by
# AurenLibraryHeaders, with the flags every module has. A module whose include
# path holds another nlohmann/json.hpp (llama.cpp's folder) goes without, and
# so does a source compiled with options of its own (an optimised kernel),
# which a header compiled without them would not fit. The release build (GCC)
# has none.
set(AUREN_LIBRARY_HEADERS <nlohmann/json.hpp> <algorithm> <array> <chrono> <cmath> <condition_variable> <deque>
    <exception> <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <set> <span> <stop_token>
    <string> <string_view> <system_error> <thread> <unordered_map> <variant> <vector>)

function(auren_library_precompiled_headers target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (AUREN_SANITIZE OR AUREN_TSAN))
    set_property(GLOBAL APPEND PROPERTY AUREN_PRECOMPILED_LIBRARY_TARGETS ${target})
  endif()
endfunction()

# Called once every module is declared and its sources' own options are set:
# a source with COMPILE_OPTIONS goes without.
function(auren_share_library_headers)
  get_property(targets GLOBAL PROPERTY AUREN_PRECOMPILED_LIBRARY_TARGETS)
  if(NOT targets)
    return()
  endif()
  auren_shared_header_target(AurenLibraryHeaders "The modules'"
    LIBRARIES nlohmann_json::nlohmann_json HEADERS ${AUREN_LIBRARY_HEADERS})
  if(AUREN_TSAN)
    set_target_properties(AurenLibraryHeaders PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  auren_include_folders(AurenLibraryHeaders shared_folders)
  foreach(target ${targets})
    auren_finds_other_copy(${target} "${shared_folders}" nlohmann/json.hpp other_copy)
    if(NOT other_copy)
      target_precompile_headers(${target} REUSE_FROM AurenLibraryHeaders)
      get_target_property(sources ${target} SOURCES)
      foreach(file IN LISTS sources)
        get_source_file_property(options "${file}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(options)
          set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

function(auren_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/Sources/${name}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/Sources/${name}/*.hpp")
  # The folders its layers (auren_module_layer) already build.
  get_property(layer_folders GLOBAL PROPERTY AUREN_${name}_LAYER_FOLDERS)
  foreach(folder ${layer_folders})
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/Sources/${name}/${folder}/")
    list(FILTER headers EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/Sources/${name}/${folder}/")
  endforeach()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
  target_link_libraries(${name} ${ARGN})
  auren_library_precompiled_headers(${name})
  get_property(layers GLOBAL PROPERTY AUREN_${name}_LAYERS)
  if(layers)
    target_link_libraries(${name} PUBLIC ${layers})
  endif()
endfunction()

# The static library <name> of the files under Sources/<module>/<folder>/
# for each folder, linking what it is given; the module's own library
# leaves those folders out. Nothing when the module's folder is missing.
function(auren_module_part name module precompiled)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "FOLDERS;PUBLIC;PRIVATE")
  set(sources)
  set(headers)
  foreach(folder ${arg_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Sources/${module}/${folder}/*.cpp")
    list(APPEND sources ${found})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Sources/${module}/${folder}/*.hpp")
    list(APPEND headers ${found})
  endforeach()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  if(precompiled)
    auren_library_precompiled_headers(${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY AUREN_${module}_LAYER_FOLDERS ${arg_FOLDERS})
endfunction()

# auren_module_layer(<name> <module> FOLDERS <folder>... [PUBLIC <lib>...] [PRIVATE <lib>...]):
# one layer of a module built in layers, a static library <name> of the files
# under Sources/<module>/<folder>/. Layers are declared before their module,
# lowest first, each linking only the layers below it: an include that reaches
# up fails to link. The module's own library then leaves those folders out
# and links every layer, so that what links the module gets them all.
function(auren_module_layer name module)
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/Sources/${module}")
    return()
  endif()
  auren_module_part(${name} ${module} ON ${ARGN})
  set_property(GLOBAL APPEND PROPERTY AUREN_${module}_LAYERS ${name})
endfunction()

# auren_module_above(<name> <module> FOLDERS <folder>... [PUBLIC <lib>...] [PRIVATE <lib>...]):
# a library of the files under Sources/<module>/<folder>/ that stands above
# its module: it links the module (name it among PUBLIC), and the module
# leaves those folders out and never links it, so that only what links <name>
# takes the libraries it needs (AurenContentWeb: QtWebEngine, for what reads
# web pages). Declared before its module. Its sources go without the shared
# precompiled header: Qt makes them position-independent, which a header
# compiled without that does not fit.
function(auren_module_above name module)
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/Sources/${module}")
    return()
  endif()
  auren_module_part(${name} ${module} OFF ${ARGN})
  set_property(GLOBAL APPEND PROPERTY AUREN_${module}_ABOVE ${name})
endfunction()

# A module that a later piece of work adds: declared here once so that its
# folder only has to appear for it to build.
function(auren_optional_module name)
  if(EXISTS "${PROJECT_SOURCE_DIR}/Sources/${name}")
    auren_module(${name} ${ARGN})
  endif()
endfunction()

# Test code in the sanitized build keeps AddressSanitizer's and
# UndefinedBehaviorSanitizer's checks but not use-after-scope: at -O0 that
# check alone costs a third of compiling the tests (every temporary of every
# assertion is poisoned and unpoisoned), while the code under test keeps it.
function(auren_test_code_options target)
  if(AUREN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize-address-use-after-scope)
  endif()
endfunction()

# auren_tests(<Name> <label> [<library>] [ENVIRONMENT <NAME=value>...]
#             [PROPERTIES <name> <value>...]): the tests in Tests/<Name>Tests,
# linked against the module <Name>, or against <library> for tests that are
# not a module's own (the end-to-end tests); every CTest entry also gets the
# environment and the test properties given.
# Test sources under Clang share a precompiled header of GoogleTest,
# nlohmann/json and the standard headers every suite parses: in the sanitized
# build it takes about a sixth off compiling the tests. The target
# AurenTestHeaders compiles it once, with the flags and GoogleTest's
# definitions every test executable has and none of their own, and the
# executables use that one (their own definitions follow it). An executable
# whose include path holds another copy of one of these headers (llama.cpp's
# folder has a nlohmann/json.hpp of its own) compiles its own instead.
# (GCC's precompiled headers are large and bypass the compiler cache: left
# out.)
# The libraries' headers by their file names, then all of them as included.
set(AUREN_TEST_HEADER_FILES gtest/gtest.h gmock/gmock.h nlohmann/json.hpp)
list(TRANSFORM AUREN_TEST_HEADER_FILES REPLACE "^(.+)$" "<\\1>" OUTPUT_VARIABLE AUREN_TEST_HEADERS)
list(APPEND AUREN_TEST_HEADERS
  <chrono> <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <thread> <vector>)
set(AUREN_TEST_HEADER_LIBRARIES GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)

# auren_test_precompiled_headers(<target>): <target> takes the precompiled
# test headers once auren_share_test_headers() has seen every test target.
function(auren_test_precompiled_headers target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set_property(GLOBAL APPEND PROPERTY AUREN_PRECOMPILED_TEST_TARGETS ${target})
  endif()
endfunction()

# The include folders <target> compiles with, its own and those the targets
# it links pass on (directly or through each other), into <variable>.
# Libraries linked as $<LINK_ONLY:...> pass on none.
function(auren_include_folders target variable)
  set(pending ${target})
  set(seen)
  set(folders)
  while(pending)
    list(POP_FRONT pending item)
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(interface ${item} INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(linked ${item} INTERFACE_LINK_LIBRARIES)
    set(own NOTFOUND)
    if(item STREQUAL target)
      # The target's own folders and libraries; of those it links, only
      # what they pass on.
      get_target_property(own ${item} INCLUDE_DIRECTORIES)
      get_target_property(linked ${item} LINK_LIBRARIES)
    endif()
    foreach(list interface own)
      if(${list})
        list(APPEND folders ${${list}})
      endif()
    endforeach()
    foreach(library IN LISTS linked)
      if(NOT library MATCHES "^\\$<LINK_ONLY:")
        list(APPEND pending ${library})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  set(${variable} ${folders} PARENT_SCOPE)
endfunction()

# auren_shared_header_target(<name> <whose> LIBRARIES <lib>... HEADERS <header>...):
# the object library <name> whose one source only compiles <header>... into
# the precompiled header other targets reuse, with the usage requirements of
# <lib>...; <whose> names them in that source's comment.
function(auren_shared_header_target name whose)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LIBRARIES;HEADERS")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// ${whose} shared precompiled header is compiled with this file.\n")
  add_library(${name} OBJECT "${source}")
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

# Whether a folder on <target>'s include path other than <shared_folders>
# holds one of <header_files>: a copy that a shared precompiled header, made
# with the shared folders, would hide. The answer (ON or OFF) goes into
# <variable>.
function(auren_finds_other_copy target shared_folders header_files variable)
  auren_include_folders(${target} folders)
  set(found OFF)
  foreach(folder IN LISTS folders)
    if(folder IN_LIST shared_folders OR folder MATCHES "\\$<")
      continue()
    endif()
    foreach(header IN LISTS header_files)
      if(EXISTS "${folder}/${header}")
        set(found ON)
      endif()
    endforeach()
  endforeach()
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

# Gives every target of auren_test_precompiled_headers its precompiled
# header; called once, after the last test target is declared and linked.
function(auren_share_test_headers)
  get_property(targets GLOBAL PROPERTY AUREN_PRECOMPILED_TEST_TARGETS)
  if(NOT targets)
    return()
  endif()
  auren_shared_header_target(AurenTestHeaders "The test executables'"
    LIBRARIES ${AUREN_TEST_HEADER_LIBRARIES} HEADERS ${AUREN_TEST_HEADERS})
  auren_test_code_options(AurenTestHeaders)
  auren_include_folders(AurenTestHeaders shared_folders)
  foreach(target ${targets})
    auren_finds_other_copy(${target} "${shared_folders}" "${AUREN_TEST_HEADER_FILES}" other_copy)
    if(other_copy)
      target_precompile_headers(${target} PRIVATE ${AUREN_TEST_HEADERS})
    else()
      target_precompile_headers(${target} REUSE_FROM AurenTestHeaders)
    endif()
  endforeach()
endfunction()

# auren_test_paths(<target> <NAME> <path> [<NAME> <path>...]): the macros
# <NAME>... of the test program <target>, each a const char* of its path, read
# at run time from auren-test-paths.txt beside the program
# (Tests/Support/TestPaths.hpp, which every source of <target> includes first).
# A path compiled in would make every compile command name its clone's
# folders, and the compiler cache would serve no clone in another folder. A
# name has one path in a build: auren_write_test_paths() writes them all.
function(auren_test_paths target)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    get_property(known GLOBAL PROPERTY AUREN_TEST_PATH_${name} SET)
    if(known)
      get_property(earlier GLOBAL PROPERTY AUREN_TEST_PATH_${name})
      if(NOT earlier STREQUAL value)
        message(FATAL_ERROR "${target}: the test path ${name} is already ${earlier}, not ${value}")
      endif()
    else()
      set_property(GLOBAL PROPERTY AUREN_TEST_PATH_${name} "${value}")
      set_property(GLOBAL APPEND PROPERTY AUREN_TEST_PATH_NAMES ${name})
    endif()
    target_compile_definitions(${target} PRIVATE "${name}=AUREN_TEST_PATH(${name})")
  endwhile()
  target_compile_options(${target} PRIVATE "SHELL:-include \"${PROJECT_SOURCE_DIR}/Tests/Support/TestPaths.hpp\"")
endfunction()

# Writes auren-test-paths.txt beside the test programs, once every test
# program is declared.
function(auren_write_test_paths)
  get_property(names GLOBAL PROPERTY AUREN_TEST_PATH_NAMES)
  set(content)
  foreach(name ${names})
    get_property(value GLOBAL PROPERTY AUREN_TEST_PATH_${name})
    string(APPEND content "${name}=${value}\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/auren-test-paths.txt" CONTENT "${content}")
endfunction()

function(auren_tests module label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PROPERTIES;ENVIRONMENT;TAKE_IN_TURN")
  set(dir "${PROJECT_SOURCE_DIR}/Tests/${module}Tests")
  set(library ${module})
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 library)
  endif()
  if(NOT EXISTS "${dir}" OR NOT TARGET ${library})
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  # Helper programs that tests start as child processes live in Helpers/.
  file(GLOB helper_sources CONFIGURE_DEPENDS "${dir}/Helpers/*.cpp")
  list(REMOVE_ITEM sources ${helper_sources})
  set(helper_targets)
  foreach(helper ${helper_sources})
    get_filename_component(helper_name "${helper}" NAME_WE)
    add_executable(${helper_name} "${helper}")
    target_link_libraries(${helper_name} PRIVATE ${library})
    auren_test_code_options(${helper_name})
    target_include_directories(${helper_name} PRIVATE "${dir}" "${PROJECT_SOURCE_DIR}/Tests")
    list(APPEND helper_targets ${helper_name})
  endforeach()
  add_executable(${module}Tests ${sources})
  target_link_libraries(${module}Tests PRIVATE ${library} GTest::gtest GTest::gtest_main GTest::gmock)
  auren_test_code_options(${module}Tests)
  auren_test_precompiled_headers(${module}Tests)
  # A module's own test support headers sit at the top of its test folder;
  # support shared by every module is included as "Support/<Name>.hpp".
  target_include_directories(${module}Tests PRIVATE "${dir}" "${PROJECT_SOURCE_DIR}/Tests")
  auren_test_paths(${module}Tests AUREN_TEST_HELPERS_DIR "${CMAKE_CURRENT_BINARY_DIR}"
    AUREN_TEST_FIXTURES_DIR "${PROJECT_SOURCE_DIR}/Tests/Fixtures")
  if(helper_targets)
    add_dependencies(${module}Tests ${helper_targets})
  endif()
  auren_test_suites(${module}Tests ${label} ENVIRONMENT ${arg_ENVIRONMENT} PROPERTIES ${arg_PROPERTIES}
    TAKE_IN_TURN ${arg_TAKE_IN_TURN})
endfunction()

# auren_link_llama_headers(<target>): links llama.cpp into <target> with only
# llama.cpp's and ggml's own headers on its include path: llama.cpp's folder
# also holds another nlohmann/json.hpp, which would take the place of ours.
function(auren_link_llama_headers target)
  get_target_property(llama_headers llama_cpu INTERFACE_INCLUDE_DIRECTORIES)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/llama-headers")
  file(MAKE_DIRECTORY "${folder}")
  foreach(header llama.h ggml.h gguf.h ggml-alloc.h ggml-backend.h ggml-cpu.h ggml-opt.h)
    file(CREATE_LINK "${llama_headers}/${header}" "${folder}/${header}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} SYSTEM PRIVATE "${folder}")
  target_link_libraries(${target} PRIVATE $<LINK_ONLY:llama_cpu>)
  target_compile_definitions(${target} PRIVATE LM_GGML_USE_CPU)
endfunction()
