# Writes the source revision to OUTPUT when SOURCE_DIR is a git checkout, and removes OUTPUT
# otherwise. Rewrites the file only when the revision changed.
execute_process(
  COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
  OUTPUT_VARIABLE revision
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status
  ERROR_QUIET)
if(status EQUAL 0 AND NOT revision STREQUAL "")
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL "${revision}\n")
    file(WRITE "${OUTPUT}" "${revision}\n")
  endif()
else()
  file(REMOVE "${OUTPUT}")
endif()
