# Fails when an object of the system or of the platform layer carries a global
# constructor: every global must start from its load-time value. It reads the
# objects' own symbol and section tables (readelf), so it sees the machine code
# of link-time optimised objects too. The compiler names the function that
# runs a translation unit's dynamic initialisation _GLOBAL__sub_I_..., and
# every constructor of default priority lands in .init_array (or .ctors); the
# sanitizers' own registration runs at priority 99, in .init_array.00099.
# Usage: cmake -DREADELF=readelf -DLIBRARIES="a.a;b.a" -P no_global_constructors.cmake
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${READELF} -sSW ${library} OUTPUT_VARIABLE tables RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR tables STREQUAL "")
    message(FATAL_ERROR "cannot read the symbols of ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]*(_GLOBAL__sub_I_| \\.init_array | \\.ctors )[^\n]*" found "${tables}")
  if(found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "global constructors in ${library}:\n${found}")
  endif()
endforeach()
message(STATUS "no global constructors in ${LIBRARIES}")
