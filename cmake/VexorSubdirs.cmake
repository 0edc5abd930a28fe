# Adds every folder below the current one that has a CMakeLists.txt, so a
# new folder needs no edit of its parents. Target order does not matter.
function(vexor_add_all_subdirs)
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT _lists)
  foreach(_l IN LISTS _lists)
    get_filename_component(_d "${_l}" DIRECTORY)
    add_subdirectory("${_d}")
  endforeach()
endfunction()
