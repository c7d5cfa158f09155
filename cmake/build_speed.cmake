# Compile-time savings for every target, applied once the whole tree is read
# (norlet_speed_up_targets at the end of the top-level CMakeLists.txt), so a
# new module or test folder gets them without a line of its own.
#
# - Precompiled headers: the standard library, nlohmann-json and asio (and
#   GoogleTest for the test programs) cost several seconds in every unit that
#   includes framework/app.h; they are compiled once per kind of target and
#   reused. GCC takes a precompiled header only under the same -fPIC/-fPIE and
#   the same macros the headers read, hence one donor per kind: libraries,
#   programs, test programs.
# - Unity builds: each target's sources compile in batches. A file whose
#   file-local names clash with another's in its batch is kept out of it with
#   norlet_unity_exclude(), rather than renamed.

option(NORLET_PRECOMPILED_HEADERS "Precompile the third-party and standard headers" ON)
option(NORLET_UNITY_BUILD "Compile each target's sources in batches" ON)
# Batch size by measurement: a clean build of most of the tree on two cores,
# compiler cache off, took 1231 s at 4 sources a batch, 719 s at 8, 593 s at
# 16 and 506 s at 32 (runs one after another, not interleaved). 16 keeps
# most of the gain while a change to one file still recompiles a small batch.
set(NORLET_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
if(NORLET_FUZZ)
  # The fuzz build carries sanitizer flags of its own; it stays as it was.
  set(NORLET_PRECOMPILED_HEADERS OFF)
  set(NORLET_UNITY_BUILD OFF)
endif()

# Macros the precompiled headers read must be the same in every unit that
# uses them: asio's configuration and the thread flag (-pthread defines
# _REENTRANT) hold for the whole tree, not only for the targets that asked.
add_compile_definitions(ASIO_STANDALONE ASIO_NO_DEPRECATED)
add_compile_options(-pthread)

set(NORLET_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <expected> <filesystem> <fstream> <functional> <future> <map> <memory> <mutex>
  <optional> <set> <span> <sstream> <string> <string_view> <thread> <unordered_map>
  <utility> <variant> <vector>
  <nlohmann/json.hpp>
  <asio/io_context.hpp> <asio/steady_timer.hpp> <asio/thread_pool.hpp>)
set(NORLET_PCH_TEST_HEADERS ${NORLET_PCH_HEADERS} <gtest/gtest.h>)

# norlet_unity_exclude(<source> ...): compile these files alone, relative to
# the calling folder. For files whose file-local names clash in a batch.
function(norlet_unity_exclude)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# norlet_pch_exclude(<source> ...): compile these files alone and without the
# precompiled header. With the extra headers in front, GCC 12 inlines some
# string concatenations differently and reports them as out of bounds
# (-Warray-bounds, a false positive in libstdc++); the same file compiles
# clean on its own includes.
function(norlet_pch_exclude)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(norlet_collect_targets dir out)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    norlet_collect_targets(${sub} below)
    list(APPEND here ${below})
  endforeach()
  set(${out} ${here} PARENT_SCOPE)
endfunction()

# Whether <target> links GoogleTest, directly or through a library.
function(norlet_links_gtest target out)
  set(seen)
  set(queue ${target})
  set(found FALSE)
  while(queue AND NOT found)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^GTest::")
      set(found TRUE)
      break()
    endif()
    get_target_property(imported ${t} IMPORTED)
    set(links)
    if(NOT imported)
      get_target_property(type ${t} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${t} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    list(APPEND queue ${links})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(norlet_pch_donor name kind)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The donor of a shared precompiled header.\n")
  if(kind STREQUAL "library")
    add_library(${name} OBJECT ${source})
    target_precompile_headers(${name} PRIVATE ${NORLET_PCH_HEADERS})
  else()
    # Programs compile with -fPIE; an object library with the same flag
    # stands in for them.
    add_library(${name} OBJECT ${source})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE -fPIE)
    if(kind STREQUAL "test")
      target_link_libraries(${name} PRIVATE GTest::gtest)
      target_precompile_headers(${name} PRIVATE ${NORLET_PCH_TEST_HEADERS})
    else()
      target_precompile_headers(${name} PRIVATE ${NORLET_PCH_HEADERS})
    endif()
  endif()
  target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
endfunction()

function(norlet_speed_up_targets)
  norlet_collect_targets(${CMAKE_SOURCE_DIR} targets)
  if(NORLET_PRECOMPILED_HEADERS)
    norlet_pch_donor(norlet_pch_library library)
    norlet_pch_donor(norlet_pch_program program)
    norlet_pch_donor(norlet_pch_test_program test)
  endif()
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    if(NORLET_UNITY_BUILD)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${NORLET_UNITY_BATCH_SIZE})
    endif()
    # -fopenmp defines _OPENMP, which the shared headers were compiled without.
    get_target_property(links ${t} LINK_LIBRARIES)
    if(links MATCHES "OpenMP::")
      continue()
    endif()
    if(NORLET_PRECOMPILED_HEADERS)
      if(type STREQUAL "EXECUTABLE")
        norlet_links_gtest(${t} is_test)
        if(is_test)
          target_precompile_headers(${t} REUSE_FROM norlet_pch_test_program)
        else()
          target_precompile_headers(${t} REUSE_FROM norlet_pch_program)
        endif()
      else()
        target_precompile_headers(${t} REUSE_FROM norlet_pch_library)
      endif()
    endif()
  endforeach()
endfunction()
