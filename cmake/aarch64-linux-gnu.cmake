# Cross build for arm64 (the phones' processor) with Debian's cross compiler, against the arm64
# libraries unpacked by scripts/cross-arm64.sh into build/arm64-sysroot (or PLAYNEST_SYSROOT).
# Programs the build and the tests run go through qemu-user (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT PLAYNEST_SYSROOT)
  if(DEFINED ENV{PLAYNEST_SYSROOT})
    set(PLAYNEST_SYSROOT $ENV{PLAYNEST_SYSROOT})
  else()
    get_filename_component(PLAYNEST_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/arm64-sysroot ABSOLUTE)
  endif()
endif()
if(NOT EXISTS ${PLAYNEST_SYSROOT}/usr/include)
  message(FATAL_ERROR "no arm64 sysroot at ${PLAYNEST_SYSROOT}: scripts/cross-arm64.sh makes it")
endif()
# try_compile projects read this file again: hand the sysroot on to them.
set(ENV{PLAYNEST_SYSROOT} ${PLAYNEST_SYSROOT})

set(CMAKE_SYSROOT ${PLAYNEST_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${PLAYNEST_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)  # build tools are this machine's
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the sysroot's arm64 libraries, not this machine's.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${PLAYNEST_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    "${PLAYNEST_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${PLAYNEST_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(PLAYNEST_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLAYNEST_QEMU_AARCH64} -L ${PLAYNEST_SYSROOT})
