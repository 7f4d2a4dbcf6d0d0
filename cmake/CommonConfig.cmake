# One interface target carries warnings, defines and sanitizer flags, so every
# library, program and test of the project is built the same way.
add_library(velmora_options INTERFACE)
target_compile_options(velmora_options INTERFACE -Wall -Wextra -Wpedantic)
if(VELMORA_WERROR)
  target_compile_options(velmora_options INTERFACE -Werror)
endif()

if(VELMORA_SANITIZE AND VELMORA_TSAN)
  message(FATAL_ERROR "VELMORA_SANITIZE and VELMORA_TSAN exclude each other")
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
