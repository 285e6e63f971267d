# Cross-builds Windows x86-64 executables with Debian's MinGW-w64 (posix threads variant, for
# std::thread and std::mutex) and runs them under Wine, so ctest and gtest_discover_tests work.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vireska_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vireska_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vireska_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_vireska_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_vireska_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static: libgcc, libstdc++ and winpthread live inside each .exe, so Wine (or a user's
# Windows) needs none of the toolchain's DLLs.
# VIRESKA_MINGW_SHARED_RUNTIME=ON links them as DLLs instead, for a program that loads DLLs
# built with this toolchain (a shared Qt): one C++ runtime must serve both, and the DLLs then
# ship beside the program.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VIRESKA_MINGW_SHARED_RUNTIME)
if(NOT VIRESKA_MINGW_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# The prefix lives in the build tree: nothing outside it is touched, and deleting the build
# directory resets Wine too. A test that Wine never started runs again (wine-test says when).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-test;${CMAKE_BINARY_DIR}/wineprefix")
