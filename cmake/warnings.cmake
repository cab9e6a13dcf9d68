# Warning and sanitizer flags for the project's own targets (not for third-party headers).
add_library(nelvo_flags INTERFACE)
target_compile_options(nelvo_flags INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Wno-missing-field-initializers)
if(NELVO_WERROR)
  target_compile_options(nelvo_flags INTERFACE -Werror)
endif()
if(NELVO_SANITIZE)
  target_compile_options(nelvo_flags INTERFACE -fsanitize=address,undefined
                                               -fno-sanitize-recover=undefined
                                               -fno-omit-frame-pointer)
  target_link_options(nelvo_flags INTERFACE -fsanitize=address,undefined)
endif()

# nelvo_test(NAME SOURCES... LIBS ...): one GoogleTest executable whose cases ctest runs, labelled
# "unit" so that the sanitizer build can pick them.
function(nelvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} nelvo_flags GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  set(labels unit ${ARG_LABELS})
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" TIMEOUT 120
                       DISCOVERY_TIMEOUT 60)
endfunction()
