# Installing the Linux build as a Linux program, and its Debian package.
#
#   cmake --install build/linux --prefix P
#   (cd build/linux && cpack)       # gyrosav_<version>_amd64.deb
#
# The saver goes to P/bin and, as a link, to P/libexec/xscreensaver, where
# Debian's XScreenSaver runs its display modes from; its page for the
# daemon's settings panel, a man page, and a menu entry for the settings
# dialog with the program's icon go under P/share.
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
configure_file(${linux_resources}/gyrosav.6.in ${CMAKE_BINARY_DIR}/install/gyrosav.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/gyrosav.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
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

# The Debian package: the same tree under /usr.
set(GYROSAV_PACKAGE_MAINTAINER "gyrosav developers <gyrosav@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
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
set(CPACK_STRIP_FILES ON)
include(CPack)
