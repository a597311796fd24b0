# Installing the Linux build as a Linux program, and its Debian package.
#
#   cmake --install build/linux --prefix P [--strip]
#   (cd build/linux && cpack)       # gyrosav_<version>_amd64.deb
#
# The saver goes to P/bin and, as a link, to P/libexec/xscreensaver, where
# Debian's XScreenSaver runs its display modes from; its page for the
# daemon's settings panel, a man page, a menu entry for the settings
# dialog with the program's icon, the licence and the change log go under
# P/share; the starter settings go to P/etc/xdg (/etc/xdg for the prefix
# /usr, and so in the package), where the program reads them while the
# user has no settings file. The man page names the paths of the prefix
# it is installed to, so it is made at install time (install_linux.cmake).
include(GNUInstallDirs)

set(linux_resources ${PROJECT_SOURCE_DIR}/resources/linux)
set(hack_directory ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)

install(TARGETS gyrosav RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A relative link, so that the tree works wherever it is put (a prefix, a
# staging directory, the package).
file(RELATIVE_PATH hack_target /${hack_directory} /${CMAKE_INSTALL_BINDIR}/gyrosav)
set(hack_link ${CMAKE_BINARY_DIR}/install/gyrosav)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
file(CREATE_LINK ${hack_target} ${hack_link} SYMBOLIC)
install(FILES ${hack_link} DESTINATION ${hack_directory})

install(FILES ${linux_resources}/gyrosav.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${linux_resources}/gyrosav.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon, from the same generator as the window icon.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(icon_png ${CMAKE_BINARY_DIR}/install/gyrosav.png)
add_custom_command(
  OUTPUT ${icon_png}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/resources/make_icon.py --png ${icon_png}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/make_icon.py
  COMMENT "Drawing the program icon as a PNG")
add_custom_target(gyrosav_icon_png ALL DEPENDS ${icon_png})
install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)

# The licence, in the machine-readable form Debian reads (the text of
# LICENSE under Debian's name for it), and the change log, compressed as
# Debian has it (gzip -n: no name, no time, so every build gives the same
# bytes).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${linux_resources}/copyright.in
             ${linux_resources}/changelog)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(FILTER license_lines INCLUDE REGEX "^Copyright \\(c\\) ")
list(GET license_lines 0 GYROSAV_COPYRIGHT)
string(REGEX REPLACE "^Copyright \\(c\\) " "" GYROSAV_COPYRIGHT "${GYROSAV_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
# The permission text: everything after the copyright line, each line
# indented by one blank and an empty line written " .".
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" license_text "${license_text}")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " GYROSAV_LICENSE_TEXT " ${license_text}")
set(GYROSAV_PACKAGE_MAINTAINER "gyrosav developers <gyrosav@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
configure_file(${linux_resources}/copyright.in ${CMAKE_BINARY_DIR}/install/copyright @ONLY)
find_program(GYROSAV_GZIP gzip REQUIRED)
execute_process(COMMAND ${GYROSAV_GZIP} -9n -c ${linux_resources}/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/install/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/install/copyright
              ${CMAKE_BINARY_DIR}/install/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The starter settings, with the Linux line ends.
file(WRITE ${CMAKE_BINARY_DIR}/install/gyrosav.ini "${GYROSAV_STARTER_SETTINGS}")

# What depends on the prefix (the starter settings' place, the man page)
# and the last of stripping, done when the prefix is known.
install(CODE "
  set(GYROSAV_VERSION \"${PROJECT_VERSION}\")
  set(GYROSAV_MAN_PAGE \"${linux_resources}/gyrosav.6.in\")
  set(GYROSAV_STARTER \"${CMAKE_BINARY_DIR}/install/gyrosav.ini\")
  set(GYROSAV_WORK \"${CMAKE_BINARY_DIR}/install\")
  set(GYROSAV_GZIP \"${GYROSAV_GZIP}\")
  set(GYROSAV_OBJCOPY \"${CMAKE_OBJCOPY}\")
  set(GYROSAV_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(GYROSAV_MANDIR \"${CMAKE_INSTALL_MANDIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_linux.cmake)

# The Debian package: the same tree under /usr, the starter settings in
# /etc/xdg as a configuration file of the package's (kept on removal,
# left alone on an upgrade once the administrator has changed it).
file(WRITE ${CMAKE_BINARY_DIR}/install/conffiles "/etc/xdg/gyrosav.ini\n")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gyrosav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver that turns a picture of the desktop")
# CPack puts the summary in front of this, as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Whirlpane takes one picture of the desktop and shows it, shrunk to a
random size at a random place, tumbling or spinning through one
revolution in perspective, cycle after cycle. It runs full screen on its
own, or as a display mode of XScreenSaver or xsecurelock. A settings
dialog (in Japanese) sets the sizes, the speed and the depth.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GYROSAV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xsecurelock")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/install/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(${PROJECT_SOURCE_DIR}/cmake/package_common.cmake)
include(CPack)
