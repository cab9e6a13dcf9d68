# Writes OUTPUT, a C++ source that defines net::detail::kTrustRootsPem: the committed root bundle
# BUNDLE followed by the optional one extra root EXTRA (the NELVO_EXTRA_ROOT_CERT option).
# Run at build time: cmake -DBUNDLE=... -DEXTRA=... -DOUTPUT=... -P embed_roots.cmake
file(READ "${BUNDLE}" pem)
if(EXTRA)
  file(READ "${EXTRA}" extra)
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----" blocks "${extra}")
  list(LENGTH blocks count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "NELVO_EXTRA_ROOT_CERT must hold exactly one PEM certificate: ${EXTRA}")
  endif()
  string(APPEND pem "\n# Extra root of this build (NELVO_EXTRA_ROOT_CERT)\n${extra}")
endif()
string(FIND "${pem}" ")pem\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "root bundle text ends the raw string literal early")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${BUNDLE} by embed_roots.cmake; do not edit.\n"
  "namespace net::detail {\n"
  "extern const char kTrustRootsPem[];\n"
  "const char kTrustRootsPem[] = R\"pem(${pem})pem\";\n"
  "}  // namespace net::detail\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
