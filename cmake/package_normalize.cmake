# Run by cpack after it has made a package: rewrites it with
# normalize_package.py, so that two builds of one commit give the same
# bytes whatever the builder's umask.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CPACK_GYROSAV_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/normalize_package.py ${package}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
