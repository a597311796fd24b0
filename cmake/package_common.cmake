# What the Debian package and the Windows archive share: the same bytes
# from every build of one commit. The files' times in the package are the
# commit's (cmake/package_time.cmake, read when cpack runs); owners and
# modes are fixed, whatever the builder's user and umask.
set(CPACK_GYROSAV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_time.cmake)
