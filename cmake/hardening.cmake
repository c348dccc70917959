# The hardening a Debian build gets from dpkg-buildflags, for a plain CMake build too: the
# stack protector and stack clash protection, control-flow protection where the processor
# has it, glibc's checked functions (_FORTIFY_SOURCE, which needs the optimiser), and
# relocations made read-only after start-up with every symbol bound at once (RELRO,
# BIND_NOW). Flags given by the caller (dpkg-buildflags through
# CXXFLAGS and LDFLAGS) come first and keep their own _FORTIFY_SOURCE level.
#
# Position-independent code always, whatever the compiler's default: Qt's targets ask for it
# anyway, and the program is linked as a position-independent executable.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

option(ORVANE_HARDENING "Build with the compiler's and linker's hardening" ON)
if(NOT ORVANE_HARDENING)
    return()
endif()

include(CheckCXXCompilerFlag)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "ORVANE_HAS${flag}" available)
    check_cxx_compiler_flag(${flag} ${available})
    if(${available})
        add_compile_options(${flag})
    endif()
endforeach()

# The sanitizers replace the checked functions with their own, and a build without the
# optimiser has none: glibc warns about both.
if(NOT ORVANE_SANITIZE AND NOT "${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
