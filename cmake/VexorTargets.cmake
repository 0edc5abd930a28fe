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

# moc runs only for targets that declare something for it. AUTOMOC on a
# target without one still adds a scan step before its compiles and an empty
# mocs_compilation.cpp to build (with the precompiled header: most of a
# second each, well over a hundred targets). A target keeps AUTOMOC when one
# of its sources, or a header beside a source of the same name (moc finds
# those too), names a moc macro. The scan runs at configure time, which the
# test and CI scripts always do: after giving a class Q_OBJECT in a folder
# that had none, configure again before building by hand.
function(_vexor_automoc_where_needed dir)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    get_target_property(_on ${_t} AUTOMOC)
    if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY" OR NOT _on)
      continue()
    endif()
    get_target_property(_srcs ${_t} SOURCES)
    get_target_property(_src_dir ${_t} SOURCE_DIR)
    set(_files)
    foreach(_s IN LISTS _srcs)
      if(_s MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH _s BASE_DIRECTORY "${_src_dir}" NORMALIZE)
      list(APPEND _files "${_s}")
      if(_s MATCHES "\\.(cpp|cc|cxx)$")
        cmake_path(REPLACE_EXTENSION _s LAST_ONLY ".h" OUTPUT_VARIABLE _h)
        list(APPEND _files "${_h}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _files)
    set(_needs OFF)
    foreach(_f IN LISTS _files)
      if(EXISTS "${_f}" AND NOT IS_DIRECTORY "${_f}")
        file(STRINGS "${_f}" _hit REGEX "Q_(OBJECT|GADGET|NAMESPACE|PLUGIN_METADATA)" LIMIT_COUNT 1)
        if(_hit)
          set(_needs ON)
          break()
        endif()
      endif()
    endforeach()
    if(NOT _needs)
      set_target_properties(${_t} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    _vexor_automoc_where_needed("${_d}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _vexor_automoc_where_needed "${PROJECT_SOURCE_DIR}")

# Precompiled headers (the checks build turns them on): the standard,
# GoogleTest and Qt headers that most files include are parsed once per
# target instead of once per file, which is most of a file's compile time.
# The header is forced in ahead of every source of the target, so a file
# that forgets an include still builds there; builds without it (the run
# command's) catch that. Each Qt module's headers are taken only where the
# target sees that module. Qt's keyword macros are off everywhere (see the top
# CMakeLists), so those headers reach no name of ours. A target with few
# sources only takes a header that a larger one builds anyway: a header of
# its own would cost more than it saves.
set(VEXOR_PCH_STD <algorithm> <array> <chrono> <cmath> <cstdint> <cstdlib> <filesystem>
    <fstream> <functional> <limits> <map> <memory> <optional> <set> <sstream> <string>
    <string_view> <utility> <vector>)
set(VEXOR_PCH_QT_CORE <QByteArray> <QCoreApplication> <QObject> <QString> <QTimer> <QVariant>)
set(VEXOR_PCH_QT_GUI <QColor> <QFont> <QGuiApplication> <QImage> <QKeyEvent> <QPainter>
    <QPixmap> <QScreen>)
set(VEXOR_PCH_QT_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFrame> <QLabel>
    <QLineEdit> <QMessageBox> <QPushButton> <QRadioButton> <QVBoxLayout> <QWidget>)
set(VEXOR_PCH_QT_TEST <QSignalSpy> <QTest>)

# The Qt modules whose headers a target sees (every Qt6:: target it reaches,
# by module name).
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
    if(_t MATCHES "^Qt6::(.+)$")
      list(APPEND _found ${CMAKE_MATCH_1})
    endif()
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
  list(SORT _found)
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Called once every target exists, since a target's libraries may be
# defined in folders added after its own.
#
# Targets that would build the same header with the same options (same
# compile options, same Qt modules, with or without GoogleTest) share one:
# it is built once, by a small target of its own that depends on nothing of
# ours, so no user waits for another user's libraries. Clang refuses a header
# built with other sanitizer or coverage options, so those are part of the
# key; the Qt modules are too, since their headers test each other's
# QT_<MODULE>_LIB macros.
function(_vexor_apply_precompile_headers)
  # QtTest defines its test's own source and build folders for QFINDTESTDATA
  # and QTEST_MAIN, which differ from target to target and so would keep
  # every test target from sharing a header. No test here uses either (they
  # run under GoogleTest).
  if(TARGET Qt6::Test)
    get_target_property(_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    list(FILTER _defs EXCLUDE REGEX "^QT_TESTCASE_")
    set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS ${_defs})
  endif()
  get_property(_requests GLOBAL PROPERTY VEXOR_PCH_REQUESTS)
  # The larger targets first: only they start a header.
  set(_large ${_requests})
  list(FILTER _large INCLUDE REGEX ":0$")
  list(FILTER _requests INCLUDE REGEX ":1$")
  list(PREPEND _requests ${_large})
  set(_keys)
  foreach(_r IN LISTS _requests)
    string(REPLACE ":" ";" _r "${_r}")
    list(GET _r 0 _name)
    list(GET _r 1 _gtest)
    list(GET _r 2 _small)
    _vexor_qt_modules(${_name} _modules)
    get_target_property(_options ${_name} COMPILE_OPTIONS)
    string(SHA1 _key "${_gtest}|${_modules}|${_options}")
    string(SUBSTRING "${_key}" 0 10 _key)
    set(_owner vexor_pch_${_key})
    if(NOT _key IN_LIST _keys AND _small)
      continue()
    endif()
    if(NOT _key IN_LIST _keys)
      list(APPEND _keys ${_key})
      set(_source "${CMAKE_BINARY_DIR}/vexor_pch/${_key}.cpp")
      file(CONFIGURE OUTPUT "${_source}" CONTENT "// Builds the shared precompiled header only.\n")
      add_library(${_owner} STATIC "${_source}")
      set_target_properties(${_owner} PROPERTIES AUTOMOC OFF COMPILE_OPTIONS "${_options}")
      set(_headers ${VEXOR_PCH_STD})
      if(_gtest)
        list(APPEND _headers <gtest/gtest.h>)
        target_link_libraries(${_owner} PRIVATE GTest::gtest)
      endif()
      foreach(_m IN LISTS _modules)
        target_link_libraries(${_owner} PRIVATE Qt6::${_m})
        string(TOUPPER "${_m}" _m)
        list(APPEND _headers ${VEXOR_PCH_QT_${_m}})
      endforeach()
      target_precompile_headers(${_owner} PRIVATE ${_headers})
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # ccache cannot cache against a header stamped with its build time.
        target_compile_options(${_owner} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
      endif()
    endif()
    target_precompile_headers(${_name} REUSE_FROM ${_owner})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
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
  set(_small 0)
  if(_count LESS 4)
    set(_small 1)
  endif()
  set(_gtest 0)
  if(ARG_GTEST)
    set(_gtest 1)
  endif()
  get_property(_any GLOBAL PROPERTY VEXOR_PCH_REQUESTS SET)
  if(NOT _any)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _vexor_apply_precompile_headers)
  endif()
  set_property(GLOBAL APPEND PROPERTY VEXOR_PCH_REQUESTS "${name}:${_gtest}:${_small}")
endfunction()

# Unity builds (the checks build turns them on): a target's sources are
# compiled a batch at a time, each batch one translation unit, which spares
# parsing the same headers and generating the same inline code again for
# every file. The price: within one target, names at file scope meet. A
# helper in an anonymous namespace or declared `static` must not share its
# name with one of another file of the target, nor with a name that a header
# included by another file declares, and a file-scope `using` reaches the
# files after it (the compiler then reports a redefinition, an ambiguous call
# or a conflicting declaration). Give the helper a name of its own, or keep
# the file out of the batches from its folder's CMakeLists.txt:
#   set_source_files_properties(Foo.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# A batch is up to sixteen files in name order, so a file added to a folder
# can bring two older files into one batch. Builds without it (the run
# command's) compile each file alone.
set(VEXOR_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per translation unit in a unity build")
function(_vexor_unity name)
  if(VEXOR_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VEXOR_UNITY_BATCH_SIZE})
  endif()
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
  add_library(${name} ${VEXOR_LIBRARY_KIND} ${_srcs})
  target_compile_options(${name} PRIVATE ${VEXOR_WARNINGS})
  if(VEXOR_FUZZ_COVERAGE)
    # The libraries only: no test or benchmark gains from it.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vexor_precompile_headers(${name})
  _vexor_unity(${name})
endfunction()

# Cases per process when a test program's cases run together (see
# cmake/VexorTestCases.cmake): a process start under the sanitizers costs
# about as much as a case, and the shares still spread over every core.
set(VEXOR_TEST_SHARE 40 CACHE STRING "Test cases run in one process")
set(VEXOR_TEST_CASE_TIMEOUT 300 CACHE STRING "Seconds a test case may run")
find_program(VEXOR_PYTHON python3)

# Registers each case of a test program as a test of its own, written when the
# program is linked since only the program knows its cases. <name>_cases/
# holds the shares' case lists and, per ctest run, what the shares leave for
# their cases' tests.
function(_vexor_test_cases name)
  cmake_parse_arguments(ARG "" "SHARE" "OWN_PROCESS" ${ARGN})
  if(NOT VEXOR_PYTHON)
    message(FATAL_ERROR "The tests need python3 to run their cases")
  endif()
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${name}_cases")
  string(REPLACE ";" ":" _own "${ARG_OWN_PROCESS}")
  add_custom_command(
    TARGET ${name} POST_BUILD
    BYPRODUCTS "${_base}.cmake"
    COMMAND "${CMAKE_COMMAND}"
            -D "TARGET=${name}"
            -D "EXE=$<TARGET_FILE:${name}>"
            -D "WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "CTEST_FILE=${_base}.cmake"
            -D "RESULTS_DIR=${_base}"
            -D "RUNNER=${PROJECT_SOURCE_DIR}/cmake/run_test_cases.py"
            -D "REPORTER=${PROJECT_SOURCE_DIR}/cmake/report_test_case.sh"
            -D "PYTHON=${VEXOR_PYTHON}"
            -D "SHARE=${ARG_SHARE}"
            -D "CASE_TIMEOUT=${VEXOR_TEST_CASE_TIMEOUT}"
            -D "OWN_PROCESS=${_own}"
            -P "${PROJECT_SOURCE_DIR}/cmake/VexorTestCases.cmake"
    VERBATIM)
  file(WRITE "${_base}_include.cmake"
    "if(EXISTS \"${_base}.cmake\")\n"
    "  include(\"${_base}.cmake\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()

# A fixture the test programs of several folders use (a peer, a simulator)
# is compiled once, as a library of its own, instead of once per program:
# declared before its folder's vexor_tests, which then links it rather than
# compiling the file again.
# SOURCES: the fixture's files in this folder; DEPS: what they use.
function(vexor_test_fixture name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VEXOR_WARNINGS})
  target_link_libraries(${name} PUBLIC vexor_test_support ${ARG_DEPS})
  vexor_precompile_headers(${name} GTEST)
  set_property(DIRECTORY APPEND PROPERTY VEXOR_FIXTURE_SOURCES ${ARG_SOURCES})
  set_property(DIRECTORY APPEND PROPERTY VEXOR_FIXTURE_LIBRARIES ${name})
endfunction()

# One test executable per test folder, every *_test.cpp in it, linked with
# the folder's library and the shared test support.
# QT: the tests run inside a QApplication (offscreen platform).
# OWN_PROCESS: gtest filter patterns of the cases that must run alone, each in
# a process of its own: those that fork the test program itself (a child of a
# process whose earlier cases left threads behind can hang on a lock one of
# them held), hold a file through another program, or need a state no earlier
# case of the process may have touched.
# SHARE: cases per process where the program's cases are long ones (say, a
# central server and a registrar each), so that its shares spread over the
# cores as the others do.
function(vexor_tests name)
  cmake_parse_arguments(ARG "QT" "SHARE" "DEPS;OWN_PROCESS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.h")
  get_property(_shared DIRECTORY PROPERTY VEXOR_FIXTURE_SOURCES)
  if(_shared)
    list(REMOVE_ITEM _srcs ${_shared})
  endif()
  get_property(_fixtures DIRECTORY PROPERTY VEXOR_FIXTURE_LIBRARIES)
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
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${_fixtures} ${_main} vexor_test_support GTest::gtest GTest::gmock)
  vexor_precompile_headers(${name} GTEST)
  _vexor_unity(${name})
  if(NOT ARG_SHARE)
    set(ARG_SHARE ${VEXOR_TEST_SHARE})
  endif()
  _vexor_test_cases(${name} SHARE ${ARG_SHARE} OWN_PROCESS ${ARG_OWN_PROCESS})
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
  _vexor_unity(${name})
endfunction()
