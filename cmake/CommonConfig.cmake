# One interface target carries warnings, defines and sanitizer flags, so every
# library, program and test of the project is built the same way.
add_library(velmora_options INTERFACE)
target_compile_options(velmora_options INTERFACE -Wall -Wextra -Wpedantic)
if(VELMORA_WERROR)
  target_compile_options(velmora_options INTERFACE -Werror)
endif()

if((VELMORA_SANITIZE AND VELMORA_TSAN) OR (VELMORA_SANITIZE AND VELMORA_FUZZ)
   OR (VELMORA_TSAN AND VELMORA_FUZZ))
  message(FATAL_ERROR "VELMORA_SANITIZE, VELMORA_TSAN and VELMORA_FUZZ exclude each other")
endif()

if(VELMORA_SANITIZE)
  # Without -fno-sanitize-recover a UBSan finding only prints and the test passes.
  set(_velmora_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(velmora_options INTERFACE ${_velmora_san})
  target_link_options(velmora_options INTERFACE ${_velmora_san})
endif()

if(VELMORA_TSAN)
  set(_velmora_san -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(velmora_options INTERFACE ${_velmora_san})
  target_link_options(velmora_options INTERFACE ${_velmora_san})
endif()

if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang++ (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(VELMORA_BUILD_APP)
    message(FATAL_ERROR "VELMORA_FUZZ covers the Qt-free layers only: add -DVELMORA_BUILD_APP=OFF")
  endif()
  # Every library gets the coverage hooks libFuzzer steers by; only the fuzz
  # targets link the fuzzer's main (tests/fuzz). UBSan aborts so a finding is a crash.
  set(_velmora_san -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                   -fno-omit-frame-pointer)
  target_compile_options(velmora_options INTERFACE ${_velmora_san})
  target_link_options(velmora_options INTERFACE -fsanitize=address,undefined)
endif()

# A unity build (-DCMAKE_UNITY_BUILD=ON, as the test stages build) compiles a
# target's sources in batches, each batch one translation unit: the headers
# and the inline code they share are compiled once a batch instead of once a
# file. GCC then takes the batched .cpp files for headers and warns about their
# own types in anonymous namespaces, which is harmless there.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(velmora_options INTERFACE -Wno-subobject-linkage)
endif()
