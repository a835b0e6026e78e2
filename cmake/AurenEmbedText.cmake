# auren_embed_texts(<target> <namespace> <function> <file> [<function> <file>...]):
# compiles the bytes of each <file> into <target>, each as
# `std::string_view <namespace>::<function>()`, from a source the
# configuration writes into the build folder. Editing a file configures again.
function(auren_embed_texts target namespace)
  set(pairs ${ARGN})
  set(body "// Written by cmake/AurenEmbedText.cmake; not to be edited.\n#include <string_view>\n\nnamespace ${namespace} {\n")
  while(pairs)
    list(POP_FRONT pairs function file)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${file} is missing: install the project's dependencies with scripts/install-deps.")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "\nnamespace {\nconst unsigned char ${function}Data[${size} + 1] = {${bytes}0};\n}  // namespace\n\n"
      "std::string_view ${function}() {\n"
      "    return std::string_view(reinterpret_cast<const char*>(${function}Data), ${size});\n}\n")
  endwhile()
  string(APPEND body "\n}  // namespace ${namespace}\n")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}Texts.cpp")
  file(CONFIGURE OUTPUT "${output}" CONTENT "${body}" @ONLY)
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
