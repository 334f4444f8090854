# Cross-builds for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686). Without a Qt for
# Windows only the Qt-free part can be built this way (configure with
# -DNIMBREL_PLATFORM_ONLY=ON): the platform layer and its plain tests, which run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(triplet i686-w64-mingw32)
# The posix thread model gives std::thread and std::mutex, which the win32 model of GCC 12
# lacks.
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

# Libraries for Windows are looked for below these folders only; a Qt for Windows kit can be
# added with -DCMAKE_FIND_ROOT_PATH=<its folder>.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables and libraries: no compiler runtime DLLs to carry beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run their .exe through Wine.
find_program(NIMBREL_WINE wine)
if(NIMBREL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NIMBREL_WINE})
endif()
