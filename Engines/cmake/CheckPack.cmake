# cmake -DPACK=<tarball> -DINTEGRITY=<integrity file> [-DMEMBER=<path in tarball> -DOUTPUT=<file>]
#       -P CheckPack.cmake
# Checks a package tarball against its committed integrity; with MEMBER and
# OUTPUT, then extracts that one file of it to OUTPUT.
include("${CMAKE_CURRENT_LIST_DIR}/PackIntegrity.cmake")
engines_check_pack_integrity("${PACK}" "${INTEGRITY}")
if(NOT DEFINED MEMBER)
  return()
endif()
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
set(staging "${OUTPUT}.extract")
file(REMOVE_RECURSE "${staging}")
file(ARCHIVE_EXTRACT INPUT "${PACK}" DESTINATION "${staging}" PATTERNS "${MEMBER}")
if(NOT EXISTS "${staging}/${MEMBER}" OR IS_SYMLINK "${staging}/${MEMBER}" OR IS_DIRECTORY "${staging}/${MEMBER}")
  message(FATAL_ERROR "${PACK} holds no regular file ${MEMBER}")
endif()
file(MAKE_DIRECTORY "${output_dir}")
file(RENAME "${staging}/${MEMBER}" "${OUTPUT}")
# The tarball's members carry a fixed old date: give the file its own, so
# that the build sees it as newer than the tarball it came from.
file(TOUCH "${OUTPUT}")
file(REMOVE_RECURSE "${staging}")
