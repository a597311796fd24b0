# Read by cpack as it runs: the time given to every file of the package is
# SOURCE_DATE_EPOCH, which cpack honours; when it is not set, the time of
# the source tree's last commit. A tree without its history (an exported
# one) keeps the files' own times, and says so.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C ${CPACK_GYROSAV_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE gyrosav_commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE gyrosav_git_result
    ERROR_QUIET)
  if(gyrosav_git_result EQUAL 0 AND gyrosav_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${gyrosav_commit_time})
  else()
    message(STATUS "gyrosav: no commit time and no SOURCE_DATE_EPOCH; "
                   "the package keeps the files' own times")
  endif()
endif()
