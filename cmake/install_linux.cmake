# The part of the Linux installation that depends on the prefix, run by
# `cmake --install` (whose --prefix may differ from the configured one)
# and by cpack (prefix /usr, staged under DESTDIR). package_linux.cmake
# sets the GYROSAV_ variables first.
#
# - The starter settings go to the prefix's etc/xdg, or /etc/xdg for the
#   prefix /usr, as GNU's installation directories place configuration;
#   the program looks in the same place (platform/portable/config_places).
# - The man page names that prefix's paths, and is compressed.
# - With --strip (and in the package), the program also loses its
#   .comment section, the compiler's name, which a stripped program does
#   not need.
string(REGEX REPLACE "(.)/+$" "\\1" gyrosav_prefix "${CMAKE_INSTALL_PREFIX}")
if(gyrosav_prefix STREQUAL "/usr" OR gyrosav_prefix STREQUAL "/")
  set(gyrosav_settings_dir /etc/xdg)
else()
  set(gyrosav_settings_dir ${gyrosav_prefix}/etc/xdg)
endif()
file(INSTALL ${GYROSAV_STARTER} DESTINATION ${gyrosav_settings_dir}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# A folder of this run's own: installs to several prefixes may run at
# once from one build tree.
string(RANDOM LENGTH 12 gyrosav_run)
set(gyrosav_work ${GYROSAV_WORK}/man-${gyrosav_run})
file(MAKE_DIRECTORY ${gyrosav_work})
set(PROJECT_VERSION ${GYROSAV_VERSION})
if(gyrosav_prefix STREQUAL "/")
  set(GYROSAV_PREFIX "")
else()
  set(GYROSAV_PREFIX ${gyrosav_prefix})
endif()
set(GYROSAV_SYSTEM_SETTINGS ${gyrosav_settings_dir}/gyrosav.ini)
configure_file(${GYROSAV_MAN_PAGE} ${gyrosav_work}/gyrosav.6 @ONLY)
execute_process(COMMAND ${GYROSAV_GZIP} -9n -c ${gyrosav_work}/gyrosav.6
                OUTPUT_FILE ${gyrosav_work}/gyrosav.6.gz
                COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL ${gyrosav_work}/gyrosav.6.gz
     DESTINATION ${CMAKE_INSTALL_PREFIX}/${GYROSAV_MANDIR}/man6
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE ${gyrosav_work})

if(CMAKE_INSTALL_DO_STRIP)
  set(gyrosav_program $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${GYROSAV_BINDIR}/gyrosav)
  execute_process(COMMAND ${GYROSAV_OBJCOPY} --remove-section=.comment ${gyrosav_program}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
