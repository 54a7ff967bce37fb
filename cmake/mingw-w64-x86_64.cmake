# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads, as the Qt of
# ../shared/windows was built). Used by ./run windows:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=<qt-mingw> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIXO x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIXO}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIXO}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIXO}-windres)
set(CMAKE_AR ${MINGW_PREFIXO}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_PREFIXO}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers of the target only; programs (moc, rcc, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIXO})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
