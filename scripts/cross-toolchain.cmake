# Cross-compiling Orvane on a Debian x86-64 machine for ORVANE_CROSS_ARCH, arm64, i386
# (32-bit x86) or s390x (64-bit IBM Z, big-endian), whose libraries come from Debian's
# multiarch (/usr/lib/<triplet>).
# scripts/test-cross.sh uses it and names the emulator the tests run under, if they need one:
# an x86-64 kernel runs the i386 programs itself, unless it refuses them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANE_CROSS_ARCH)
if(ORVANE_CROSS_ARCH STREQUAL "arm64")
    set(CMAKE_SYSTEM_PROCESSOR aarch64)
    set(compiler_triplet aarch64-linux-gnu)
    set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
elseif(ORVANE_CROSS_ARCH STREQUAL "i386")
    set(CMAKE_SYSTEM_PROCESSOR i686)
    set(compiler_triplet i686-linux-gnu)
    set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
elseif(ORVANE_CROSS_ARCH STREQUAL "s390x")
    set(CMAKE_SYSTEM_PROCESSOR s390x)
    set(compiler_triplet s390x-linux-gnu)
    set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
else()
    message(FATAL_ERROR "ORVANE_CROSS_ARCH is '${ORVANE_CROSS_ARCH}': arm64, i386 or s390x")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${compiler_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${compiler_triplet}-g++)

# Libraries, headers and CMake packages of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${compiler_triplet} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)

# Qt's code generators (moc, uic, rcc) are the build machine's.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
