# Warning and sanitizer flags for the project's own targets (not for third-party headers).
add_library(nelvo_flags INTERFACE)
target_compile_options(nelvo_flags INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Wno-missing-field-initializers)
if(NELVO_WERROR)
  target_compile_options(nelvo_flags INTERFACE -Werror)
endif()
# Every access to a member marked OS_GUARDED_BY (os/mutex.h) is checked for its lock.
if(NELVO_THREAD_SAFETY)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NELVO_THREAD_SAFETY needs clang: CC=clang CXX=clang++ cmake ...")
  endif()
  target_compile_options(nelvo_flags INTERFACE -Wthread-safety -Werror=thread-safety)
endif()
if(NELVO_SANITIZE)
  target_compile_options(nelvo_flags INTERFACE -fsanitize=address,undefined
                                               -fno-sanitize-recover=undefined
                                               -fno-omit-frame-pointer)
  target_link_options(nelvo_flags INTERFACE -fsanitize=address,undefined)
endif()

# Xvfb has no GPU: WebKit's accelerated compositing then runs on Mesa's software GL, whose
# threads crash the web process now and then (a segfault in swrast_dri.so, seen about once in
# twenty starts), leaving the window frozen. Pages under Xvfb are drawn without it.
set(NELVO_XVFB_ENVIRONMENT WEBKIT_DISABLE_COMPOSITING_MODE=1)

# nelvo_test(NAME SOURCES ... LIBS ... [LABELS ...] [NOT_UNIT]): one GoogleTest executable whose
# cases ctest runs. Labelled "unit" unless NOT_UNIT is given (tests that need a display, a browser
# or a server process), so that the sanitizer build can pick the unit tests alone.
function(nelvo_test name)
  cmake_parse_arguments(ARG "NOT_UNIT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} nelvo_flags GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  set(labels ${ARG_LABELS})
  if(NOT ARG_NOT_UNIT)
    list(APPEND labels unit)
  endif()
  # Window tests drive real pointers, keys and window managers; side by side on a loaded machine
  # their timing stops meaning anything, so they take turns (each on a display of its own).
  set(lock "")
  if("window" IN_LIST labels)
    set(lock RESOURCE_LOCK window_input ENVIRONMENT ${NELVO_XVFB_ENVIRONMENT})
  endif()
  # Parameterised cases carry readable names of their own; CMake would append the raw bytes of
  # each parameter to them, which change from build to build.
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" TIMEOUT 120 ${lock}
                       DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
