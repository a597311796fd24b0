# What the Debian package and the Windows archive share: the same bytes
# from every build of one commit. The files' times in the package are the
# commit's (cmake/package_time.cmake, read when cpack runs); owners, modes
# and the order of a zip's members are fixed, whatever the builder's user,
# umask and folders (cmake/normalize_package.py, run after cpack).
set(CPACK_GYROSAV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_time.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_GYROSAV_PYTHON ${Python3_EXECUTABLE})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_normalize.cmake)
