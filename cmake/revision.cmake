# Writes the source revision that `kel --version` names into OUTPUT, as git describes
# SOURCE_DIR, touching the file only when the revision changed so that an unchanged tree
# rebuilds nothing. A tree that is not a git checkout of its own says so.
# Usage: cmake -DSOURCE_DIR=... -DOUTPUT=... -P revision.cmake
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  # A tarball unpacked inside some other checkout must not take that checkout's revision.
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty --tags
      OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(revision STREQUAL "")
  set(text "built from a source tree without git: revision unknown")
else()
  set(text "revision ${revision}")
endif()
set(content "// Written by cmake/revision.cmake at build time.\n#define KEL_REVISION \"${text}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
