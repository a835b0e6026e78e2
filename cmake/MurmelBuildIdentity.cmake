# cmake -DSOURCE_DIR=<project> -DOUTPUT=<header> -DVERSION=<version> -P MurmelBuildIdentity.cmake
#
# Writes the app's build identity header: the source revision (git), the
# release tag when the revision has one, when it was built and the version.
# Run at every build; the header is rewritten only when the revision, the
# tag or the version changed, so that an unchanged revision compiles
# nothing again. The build time is that of the first build of the revision
# (SOURCE_DATE_EPOCH when set, for reproducible builds). Without git, or
# outside a repository, the revision, the time and the tag are left out.

# A C string literal of `text`.
function(murmel_literal variable text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${variable} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(revision "")
set(tag "")
find_program(MURMEL_GIT git)
if(MURMEL_GIT)
  execute_process(COMMAND "${MURMEL_GIT}" -C "${SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE revision RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT revision MATCHES "^[0-9a-f]+$")
    set(revision "")
  endif()
  if(revision)
    execute_process(COMMAND "${MURMEL_GIT}" -C "${SOURCE_DIR}" describe --tags --exact-match HEAD
      OUTPUT_VARIABLE tag RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(tag "")
    endif()
  endif()
endif()

set(key "// revision ${revision} tag ${tag} version ${VERSION}")
if(EXISTS "${OUTPUT}")
  file(STRINGS "${OUTPUT}" kept LIMIT_COUNT 2)
  list(LENGTH kept count)
  if(count EQUAL 2)
    list(GET kept 1 keptKey)
    if(keptKey STREQUAL key)
      return()
    endif()
  endif()
endif()

murmel_literal(versionLiteral "${VERSION}")
set(body "// Written by cmake/MurmelBuildIdentity.cmake; not to be edited.\n${key}\n#pragma once\n\n")
string(APPEND body "#define MURMEL_VERSION ${versionLiteral}\n")
if(revision)
  # CMake reads SOURCE_DATE_EPOCH itself when it is set.
  string(TIMESTAMP builtAt "%Y-%m-%dT%H:%M:%SZ" UTC)
  murmel_literal(revisionLiteral "${revision}")
  murmel_literal(builtAtLiteral "${builtAt}")
  string(APPEND body "#define MURMEL_SOURCE_REVISION ${revisionLiteral}\n#define MURMEL_BUILT_AT ${builtAtLiteral}\n")
endif()
if(tag)
  murmel_literal(tagLiteral "${tag}")
  string(APPEND body "#define MURMEL_SOURCE_TAG ${tagLiteral}\n")
endif()
file(WRITE "${OUTPUT}.new" "${body}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
