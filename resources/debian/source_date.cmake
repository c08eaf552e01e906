# Read by CPack when it runs: the package's time stamps are SOURCE_DATE_EPOCH's,
# or, when it is unset, those of the source the build was configured from.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_HILLS_SOURCE_DATE}")
endif()
