# Fails when an object of the system or of the platform layer carries a global
# constructor: every global must start from its load-time value.
# Usage: cmake -DNM=nm -DLIBRARIES="a.a;b.a" -P no_global_constructors.cmake
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -A ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read the symbols of ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]*_GLOBAL__sub_I_[^\n]*" found "${symbols}")
  if(found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "global constructors in ${library}:\n${found}")
  endif()
endforeach()
message(STATUS "no global constructors in ${LIBRARIES}")
