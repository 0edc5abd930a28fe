# One library per source folder; sources are picked up by glob so that new
# files need no edit here.
set(VEXOR_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(VEXOR_WERROR)
  list(APPEND VEXOR_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O3 reports false overlaps inside std::string (its bug 105329).
  list(APPEND VEXOR_WARNINGS -Wno-restrict)
endif()

# Precompiled headers (the checks build turns them on): the standard,
# GoogleTest and Qt headers that most files include are parsed once per
# target instead of once per file, which is most of a file's compile time.
# The header is forced in ahead of every source of the target, so a file
# that forgets an include still builds there; builds without it (the run
# command's) catch that. Each Qt module's headers are taken only where the
# target sees that module. Qt's keyword macros are off everywhere (see the top
# CMakeLists), so those headers reach no name of ours. A target with few sources goes without: there the header
# would cost more than it saves.
set(VEXOR_PCH_STD <algorithm> <array> <chrono> <cmath> <cstdint> <cstdlib> <filesystem>
    <fstream> <functional> <limits> <map> <memory> <optional> <set> <sstream> <string>
    <string_view> <utility> <vector>)
set(VEXOR_PCH_QT_CORE <QByteArray> <QCoreApplication> <QObject> <QString> <QTimer> <QVariant>)
set(VEXOR_PCH_QT_GUI <QColor> <QFont> <QGuiApplication> <QImage> <QKeyEvent> <QPainter>
    <QPixmap> <QScreen>)
set(VEXOR_PCH_QT_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFrame> <QLabel>
    <QLineEdit> <QMessageBox> <QPushButton> <QRadioButton> <QVBoxLayout> <QWidget>)
set(VEXOR_PCH_QT_TEST <QSignalSpy> <QTest>)

# The Qt modules whose headers a target sees.
function(_vexor_qt_modules target out)
  set(_seen)
  set(_todo ${target})
  set(_found)
  while(_todo)
    list(POP_FRONT _todo _t)
    if(NOT TARGET "${_t}" OR _t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    foreach(_m Core Gui Widgets Test)
      if(_t STREQUAL "Qt6::${_m}")
        list(APPEND _found ${_m})
      endif()
    endforeach()
    # A library's private links ($<LINK_ONLY:...>, not a target name) give
    # its users no include folders.
    set(_props INTERFACE_LINK_LIBRARIES)
    if(_t STREQUAL target)
      list(APPEND _props LINK_LIBRARIES)
    endif()
    foreach(_p IN LISTS _props)
      get_target_property(_libs ${_t} ${_p})
      if(_libs)
        list(APPEND _todo ${_libs})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Called once every target exists, since a target's libraries may be
# defined in folders added after its own.
function(_vexor_apply_precompile_headers)
  get_property(_requests GLOBAL PROPERTY VEXOR_PCH_REQUESTS)
  foreach(_r IN LISTS _requests)
    string(REPLACE ":" ";" _r "${_r}")
    list(GET _r 0 _name)
    list(GET _r 1 _gtest)
    set(_headers ${VEXOR_PCH_STD})
    if(_gtest)
      list(APPEND _headers <gtest/gtest.h>)
    endif()
    _vexor_qt_modules(${_name} _modules)
    foreach(_m IN LISTS _modules)
      string(TOUPPER "${_m}" _m)
      list(APPEND _headers ${VEXOR_PCH_QT_${_m}})
    endforeach()
    target_precompile_headers(${_name} PRIVATE ${_headers})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # ccache cannot cache against a header stamped with its build time.
      target_compile_options(${_name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endforeach()
endfunction()

function(vexor_precompile_headers name)
  cmake_parse_arguments(ARG "GTEST" "" "" ${ARGN})
  if(NOT VEXOR_PRECOMPILE_HEADERS)
    return()
  endif()
  get_target_property(_srcs ${name} SOURCES)
  list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
  list(LENGTH _srcs _count)
  if(_count LESS 4)
    return()
  endif()
  get_property(_any GLOBAL PROPERTY VEXOR_PCH_REQUESTS SET)
  if(NOT _any)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _vexor_apply_precompile_headers)
  endif()
  set_property(GLOBAL APPEND PROPERTY VEXOR_PCH_REQUESTS "${name}:${ARG_GTEST}")
endfunction()

function(vexor_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_compile_options(${name} PRIVATE ${VEXOR_WARNINGS})
  if(VEXOR_FUZZ_COVERAGE)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vexor_precompile_headers(${name})
endfunction()

# One test executable per test folder, every *_test.cpp in it, linked with
# the folder's library and the shared test support.
# QT: the tests run inside a QApplication (offscreen platform).
function(vexor_tests name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.h")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_compile_options(${name} PRIVATE ${VEXOR_WARNINGS})
  if(ARG_QT)
    set(_main vexor_test_main_qt)
  else()
    set(_main vexor_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${_main} vexor_test_support GTest::gtest GTest::gmock)
  vexor_precompile_headers(${name} GTEST)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# One benchmark executable per bench/<folder>, every *_bench.cpp in it.
function(vexor_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_compile_options(${name} PRIVATE ${VEXOR_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/bench/support")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  vexor_precompile_headers(${name})
endfunction()
