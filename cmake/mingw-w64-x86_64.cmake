# Toolchain for cross-compiling to 64-bit Windows with Debian's MinGW-w64
# (packages g++-mingw-w64-x86-64-posix, wine, wine64).
#
# - Uses the "-posix" thread-model compilers explicitly, so std::thread,
#   std::mutex etc. are backed by winpthreads whatever the alternatives say.
# - Links fully static, so each .exe depends only on Windows system DLLs
#   (KERNEL32, msvcrt, ...): no libstdc++/libgcc/libwinpthread DLLs needed.
# - Runs built programs (tests, gtest discovery) under wine via
#   CMAKE_CROSSCOMPILING_EMULATOR (wine_emulator.sh), with wine's debug
#   chatter off.
#   WINEPREFIX is taken from the environment (see .ci/windows.sh), which
#   starts a persistent wineserver for that prefix before building, since
#   gtest discovery runs the test program at build time.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${MINGW_TRIPLET}-windres)
set(CMAKE_AR           ${MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB       ${MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: static libstdc++, libgcc and winpthread.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian's /usr/bin/wine picks the 64-bit loader when wine32 is absent
# (there is no /usr/bin/wine64 on Debian 12).
find_program(MINGW_WINE NAMES wine wine64 wine-stable
  PATHS /usr/bin /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(MINGW_WINE)
  # Through wine_emulator.sh, which starts a program again where wine
  # itself failed to start it.
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env WINE=${MINGW_WINE} bash ${CMAKE_CURRENT_LIST_DIR}/wine_emulator.sh)
endif()
