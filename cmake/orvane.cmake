# Helpers shared by every folder's CMakeLists.txt.
#
# Sources are picked up by folder: every *.cpp beside the CMakeLists.txt, minus the
# platform files of the other platform. A file named *_posix.cpp, *_x11.cpp or
# *_alsa.cpp is built on Linux only, *_win32.cpp on Windows only; a test file may
# carry the suffix before "_test" (crash_filter_posix_test.cpp).

if(WIN32)
  set(ORVANE_FOREIGN_SUFFIXES _posix _x11 _alsa)
else()
  set(ORVANE_FOREIGN_SUFFIXES _win32)
endif()

#
# In a unity build (-DCMAKE_UNITY_BUILD=ON, as the CI trees are built) the platform
# files are compiled on their own: the system headers they include define macros
# (Xlib's None and Status, windows.h's DELETE and CreateWindow) that would reach the
# portable files batched with them.
function(orvane_platform_filter out_var)
  set(kept)
  foreach(f ${ARGN})
    get_filename_component(stem "${f}" NAME_WE)
    set(skip FALSE)
    foreach(suffix ${ORVANE_FOREIGN_SUFFIXES})
      if(stem MATCHES "${suffix}(_test)?$")
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND kept "${f}")
      if(stem MATCHES "_(posix|x11|alsa|win32)(_test)?$")
        set_source_files_properties("${f}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# orvane_library(NAME [DEPS lib...] [SYSTEM_LIBS lib...])
# A static library of the *.cpp files of the current folder.
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  orvane_platform_filter(sources ${sources})
  if(NOT sources)
    # A folder whose first sources are still to come.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
endfunction()

# The test programs' own files drive the libraries, which keep the build's full
# optimisation; -O1 is enough for them and compiles about a quarter faster.
# ORVANE_TEST_OPT sets another flag for them in any configuration (the CI's sanitizer
# tree compiles them at -O0: instrumented at -O1 they compile at half the speed).
# In a unity build GCC takes the batched test files for headers and warns about every
# fixture of an anonymous namespace that a TEST_F derives from: the warning is off.
function(orvane_test_compile_options target)
  if(ORVANE_TEST_OPT)
    target_compile_options(${target} PRIVATE ${ORVANE_TEST_OPT})
  else()
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The precompiled header every test program reuses (GoogleTest's and the common
# standard headers): one small object library compiles it once, with the flags the
# test programs share.
function(orvane_test_pch_target)
  if(NOT ORVANE_TESTS OR NOT ORVANE_PCH)
    return()
  endif()
  set(source "${CMAKE_BINARY_DIR}/orvane_test_pch.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "// Compiles the shared precompiled GoogleTest header.\n")
  endif()
  add_library(orvane_test_pch OBJECT "${source}")
  target_link_libraries(orvane_test_pch PRIVATE GTest::gtest)
  target_include_directories(orvane_test_pch PRIVATE "${PROJECT_SOURCE_DIR}")
  orvane_test_compile_options(orvane_test_pch)
  # With the standard headers most test files include: the platform test files, compiled
  # on their own even in a unity build, would otherwise parse them once a file.
  target_precompile_headers(orvane_test_pch PRIVATE <gtest/gtest.h> <atomic> <chrono> <filesystem> <fstream>
                            <functional> <random> <sstream> <string> <thread> <vector>)
endfunction()

# orvane_tests(NAME LIBS lib... [SHARDS n] [SECONDS s] [OWN_PCH] [WHOLE_ON_WINDOWS])
# One GoogleTest executable of the *.cpp files under tests/ of the current folder,
# registered with ctest (run through Wine on the Windows build). With SHARDS n it is
# registered as n ctest entries NAME_0 .. NAME_<n-1>, each running every
# n-th test (GoogleTest's sharding) with its own temporary folder: a long program then
# spreads over the cores and each part has the whole time-out. SECONDS s, about how
# long the whole program runs, makes ctest start it among the first on a checkout that
# has no timing history yet (a fresh CI clone), so a long program does not start last
# and leave the other cores idle at the end. OWN_PCH gives a program compiled with
# other machine flags than the rest (the engine's instruction sets) its own
# precompiled header: the shared one would not match them. WHOLE_ON_WINDOWS runs the
# program unsharded on Windows, where the workbench it starts allows one instance per
# user (a named mutex), so shards side by side would meet each other's.
function(orvane_tests name)
  if(NOT ORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_PCH;WHOLE_ON_WINDOWS" "SHARDS;SECONDS" "LIBS" ${ARGN})
  if(WIN32 AND ARG_WHOLE_ON_WINDOWS)
    set(ARG_SHARDS 1)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  orvane_platform_filter(sources ${sources})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  orvane_test_compile_options(${name})
  if(ORVANE_PCH AND ARG_OWN_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  elseif(ORVANE_PCH)
    # GoogleTest's header is a third or more of a test file's compile time: every
    # test program uses the one precompiled copy.
    target_precompile_headers(${name} REUSE_FROM orvane_test_pch)
  endif()
  target_compile_definitions(${name} PRIVATE
    ORVANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    ORVANE_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  # The tests' temporary files (GoogleTest's TempDir) in the build folder, so the same
  # program of two builds run at once (Release and a sanitizer build, or two checkouts)
  # does not share its fixed file names in /tmp. A Windows build under Wine has the
  # prefix's own temporary folder for a whole program; its shards get folders in the
  # build folder too, through Wine's drive Z: (the Linux root).
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1
             WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    if(ARG_SECONDS)
      set_tests_properties(${name} PROPERTIES COST ${ARG_SECONDS})
    endif()
    if(NOT WIN32)
      set(tmp "${CMAKE_BINARY_DIR}/test-tmp")
      file(MAKE_DIRECTORY "${tmp}")
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "TEST_TMPDIR=${tmp}")
    endif()
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  set(cost 0)
  if(ARG_SECONDS)
    math(EXPR cost "${ARG_SECONDS} / ${ARG_SHARDS}")
  endif()
  foreach(index RANGE ${last})
    set(tmp "${CMAKE_BINARY_DIR}/test-tmp/${name}_${index}")
    file(MAKE_DIRECTORY "${tmp}")
    if(WIN32)
      set(tmp "Z:${tmp}")
    endif()
    add_test(NAME ${name}_${index} COMMAND ${name} --gtest_brief=1
             WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    set_tests_properties(${name}_${index} PROPERTIES TIMEOUT 900 ENVIRONMENT
      "TEST_TMPDIR=${tmp};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    if(cost GREATER 0)
      set_tests_properties(${name}_${index} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# orvane_fuzzer(NAME SOURCE LIBS lib...)
# A libFuzzer target, built only in the fuzz configuration (clang, ORVANE_FUZZ=ON).
function(orvane_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT ORVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# orvane_benchmark(NAME SOURCES... LIBS lib...)
# A Google Benchmark program; built on the plain Linux build only.
function(orvane_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT ORVANE_BENCH)
    return()
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
