# Read by CPack when it runs: the package's time stamps are SOURCE_DATE_EPOCH's,
# or, when it is unset, the release's (the changelog's date).
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_HILLS_SOURCE_DATE}")
endif()
