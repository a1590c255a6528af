# What the Linux cross-builds for ARM share, for the processor and triplet
# that the including toolchain file sets in cross_processor and
# cross_triplet: clang for that triplet (Debian 12's cross g++ packages
# conflict with g++-multilib, which the 32-bit build needs), against the
# target's C and C++ libraries, libspng, libjpeg and zlib from Debian's
# multiarch packages (libstdc++-12-dev:arm64, libspng-dev:arm64, ...) and
# binutils-<triplet>. Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${cross_triplet})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${cross_triplet})
# The multiarch libraries are in the host's own folders, under the triplet.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_LIBRARY_ARCHITECTURE ${cross_triplet})
# pkg-config reads the target's .pc files only, and the program's build
# takes PNG and JPEG from them (CMakeLists.txt).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${cross_triplet}/pkgconfig:/usr/share/pkgconfig)
set(CUBEDITHER_TARGET_PKG_CONFIG ON)
# The dynamic loader and libraries of the target are where multiarch puts
# them, which qemu finds through the host's paths.
set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu})
