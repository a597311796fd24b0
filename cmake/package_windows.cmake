# The release archive of the Windows build: `cpack` in build/windows makes
# gyrosav-<version>-win32.zip with the program (stripped: the build tree
# keeps the one with its debugging sections), the starter settings file,
# the install text and the licence, all at the archive's top. Two builds of
# one commit give the same archive, byte for byte (package_common.cmake).
#
# The install text is UTF-8 with a byte-order mark and CRLF line ends:
# Notepad reads it right on every Windows, whatever the system's code page
# (Shift_JIS would show the Japanese only on Japanese Windows, and without
# the mark older Notepads guess the code page). The settings file has CRLF
# line ends as well (written in app/CMakeLists.txt).
#
# Included at the end of the top CMakeLists.txt, after the targets.

set(install_text_source ${PROJECT_SOURCE_DIR}/resources/install-windows.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${install_text_source})
file(READ ${install_text_source} install_text)
string(CONFIGURE "${install_text}" install_text @ONLY)
string(REPLACE "\n" "\r\n" install_text "${install_text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${CMAKE_BINARY_DIR}/package/README.txt
     "${byte_order_mark}${install_text}")

# The licence, with CRLF line ends for Notepad.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REPLACE "\n" "\r\n" license_text "${license_text}")
file(WRITE ${CMAKE_BINARY_DIR}/package/LICENSE.txt "${license_text}")

install(TARGETS gyrosav RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/gyrosav.ini
              ${CMAKE_BINARY_DIR}/package/README.txt
              ${CMAKE_BINARY_DIR}/package/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME gyrosav)
set(CPACK_PACKAGE_VENDOR "gyrosav 開発チーム")
set(CPACK_PACKAGE_FILE_NAME gyrosav-${PROJECT_VERSION}-win32)
# Windows' "Extract all" makes a folder of the archive's name already.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(${PROJECT_SOURCE_DIR}/cmake/package_common.cmake)
include(CPack)
