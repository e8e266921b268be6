# What both CMake projects (the installer system and the 32-bit socket bridge) set alike: the
# language, the default build type, the warnings that fail a build, and the sanitizer flags.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

option(WITH_TESTS "Build the tests" ON)
option(WITH_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Warnings fail the build of the project's own code; system headers are not ours to fix. GCC 12
# at -O3 reports overlaps that cannot happen (-Wrestrict) inside the standard library's string
# code inlined into ours, such as assigning a string literal to a string.
add_compile_options(-Wall -Wextra -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
if(WITH_SANITIZERS)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
