# Run by cpack after it has made the Windows archive: rewrites it with
# normalize_zip.py, so that two builds of one commit give the same bytes.
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CPACK_GYROSAV_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/normalize_zip.py ${archive}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
