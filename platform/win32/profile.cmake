# The profile calls of platform.h on Windows: the system's own.
add_library(gyrosav_profile_win32 STATIC ${CMAKE_CURRENT_LIST_DIR}/profile.cpp)
target_link_libraries(gyrosav_profile_win32 PUBLIC kernel32)
