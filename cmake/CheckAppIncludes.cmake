# The program (src/app) sits on top: nothing below it includes app/..., so a
# window, view or driver never reaches up into the program. Below the drivers,
# a tier reaches them only through the framework (units/framework/) or the
# unit type, and the shared window pieces include none of the views built of
# them. The pieces every driver family shares (units/framework, units/websync)
# include no family, and the meters' shared base (units/meters) beside the
# exports only the registrar unit, whose clock stamps its readings. Run as
#   cmake -DROOT=<source tree> -P CheckAppIncludes.cmake
# It fails, naming each line, on any include of app/... outside an app folder
# of src, tests, bench or fuzz (tests, benchmarks and fuzz targets mirror src),
# and on any include a tier of src below the drivers or the views may not have.
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}/src")
  message(FATAL_ERROR "ROOT must name the source tree (got \"${ROOT}\")")
endif()

set(_below_drivers common platform comm ui views reports facility setup)
set(_below_views common platform comm ui)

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
      string(APPEND _edges "  ${_f}: ${_l} (only the program's own folders may include app/...)\n")
    endforeach()
    # The shared unit pieces: the folders they may include, and the one
    # family header the meters' base may (its master registrar).
    if(_f MATCHES "^src/units/(framework|websync|meters)/")
      if(CMAKE_MATCH_1 STREQUAL "meters")
        set(_shared "framework|websync|exports|meters")
        set(_allowed "units/vexor/Unit_Vexor[.]h")
      else()
        set(_shared "framework|websync")
        set(_allowed "")
      endif()
      file(STRINGS "${ROOT}/${_f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]units/")
      foreach(_l IN LISTS _lines)
        string(STRIP "${_l}" _l)
        if(_l MATCHES "[\"<]units/([^/\">]+)/" AND NOT CMAKE_MATCH_1 MATCHES "^(${_shared})$"
           AND (NOT _allowed OR NOT _l MATCHES "[\"<]${_allowed}[\">]"))
          string(APPEND _edges "  ${_f}: ${_l} (a driver family; the shared unit pieces sit below the families)\n")
        endif()
      endforeach()
    endif()
    if(NOT _f MATCHES "^src/([^/]+)/")
      continue()
    endif()
    list(FIND _below_drivers "${CMAKE_MATCH_1}" _below_driver)
    list(FIND _below_views "${CMAKE_MATCH_1}" _below_view)
    if(_below_driver EQUAL -1)
      continue()
    endif()
    file(STRINGS "${ROOT}/${_f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](units|views)/")
    foreach(_l IN LISTS _lines)
      string(STRIP "${_l}" _l)
      if(_l MATCHES "[\"<]units/([^/\">]+)/" AND NOT CMAKE_MATCH_1 STREQUAL "framework")
        string(APPEND _edges "  ${_f}: ${_l} (a driver family; ask the framework or the unit type)\n")
      elseif(_l MATCHES "[\"<]views/" AND _below_view GREATER -1)
        string(APPEND _edges "  ${_f}: ${_l} (the views sit above this tier)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_scanned EQUAL 0)
  message(FATAL_ERROR "No source file found under ${ROOT}: nothing was checked")
endif()
if(_edges)
  message(FATAL_ERROR "A file includes what sits above it; share through src/ui, src/common or the framework:\n${_edges}")
endif()
message(STATUS "${_scanned} files below the program include nothing of it, nor of a tier above their own")
