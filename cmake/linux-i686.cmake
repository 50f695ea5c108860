# 32-bit x86 Linux with the host's g++ (g++-multilib): the product's word size and SSE2 floating
# point, run here through qemu-i386 (ctest puts the emulator before every test program).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# -L /: the 32-bit loader and libraries are the host's own (multiarch).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /)
