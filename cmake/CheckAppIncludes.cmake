# The program (src/app) sits on top: nothing below it includes app/..., so a
# window, view or driver never reaches up into the program. Run as
#   cmake -DROOT=<source tree> -P CheckAppIncludes.cmake
# It fails, naming each line, on any include of app/... outside an app folder
# of src, tests, bench or fuzz (tests, benchmarks and fuzz targets mirror src).
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}/src")
  message(FATAL_ERROR "ROOT must name the source tree (got \"${ROOT}\")")
endif()

set(_scanned 0)
set(_edges "")
foreach(_top IN ITEMS src tests bench fuzz)
  if(NOT IS_DIRECTORY "${ROOT}/${_top}")
    continue()
  endif()
  file(GLOB_RECURSE _files RELATIVE "${ROOT}" "${ROOT}/${_top}/*.h" "${ROOT}/${_top}/*.hpp" "${ROOT}/${_top}/*.cpp"
       "${ROOT}/${_top}/*.cc" "${ROOT}/${_top}/*.inc")
  foreach(_f IN LISTS _files)
    if(_f MATCHES "^${_top}/app/")
      continue()
    endif()
    math(EXPR _scanned "${_scanned} + 1")
    # Also a path that climbs up to app/ ("../../app/...").
    file(STRINGS "${ROOT}/${_f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([.][.]?/)*app/")
    foreach(_l IN LISTS _lines)
      string(STRIP "${_l}" _l)
      string(APPEND _edges "  ${_f}: ${_l}\n")
    endforeach()
  endforeach()
endforeach()

if(_scanned EQUAL 0)
  message(FATAL_ERROR "No source file found under ${ROOT}: nothing was checked")
endif()
if(_edges)
  message(FATAL_ERROR "Only the program's own folders may include app/...; share through src/ui or src/common:\n${_edges}")
endif()
message(STATUS "${_scanned} files below the program include nothing of it")
