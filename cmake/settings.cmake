# The payload address is compiled in; refuse one that the installer could never use.
if(NOT NELVO_PAYLOAD_URL MATCHES "^https://[^/@?#]+/([^?#]*/)?nelvo\\.zip$")
  message(FATAL_ERROR
    "NELVO_PAYLOAD_URL must be an https address without user name whose path ends in /nelvo.zip: "
    "${NELVO_PAYLOAD_URL}")
endif()
if(NELVO_EXTRA_ROOT_CERT AND NOT EXISTS "${NELVO_EXTRA_ROOT_CERT}")
  message(FATAL_ERROR "NELVO_EXTRA_ROOT_CERT names a missing file: ${NELVO_EXTRA_ROOT_CERT}")
endif()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt, in name
# order, so that a new library, tool or test folder needs no line elsewhere. With BINARY_SUFFIX,
# each subfolder builds in <name><suffix>, leaving <name> free for a program of that name.
function(nelvo_add_subdirectories)
  cmake_parse_arguments(ARG "" "BINARY_SUFFIX" "" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      get_filename_component(name ${child} NAME)
      add_subdirectory(${child} ${CMAKE_CURRENT_BINARY_DIR}/${name}${ARG_BINARY_SUFFIX})
    endif()
  endforeach()
endfunction()
