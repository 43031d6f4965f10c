# Build settings and small helpers shared by every folder.

add_compile_options(-Wall -Wextra -Werror)

if(EFFECTS_SANITIZER STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(EFFECTS_SANITIZER STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT EFFECTS_SANITIZER STREQUAL "")
  message(FATAL_ERROR "EFFECTS_SANITIZER must be empty, asan or tsan")
endif()

if(EFFECTS_FUZZERS)
  # Coverage feedback from every library a fuzz target reaches, not just the target's own file.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

include(GoogleTest)

# effects_add_check_folders()
# Adds the calling folder's tests/, bench/ and fuzz/ where they exist.
function(effects_add_check_folders)
  foreach(sub IN ITEMS tests bench fuzz)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()

# A test that hangs fails after this many seconds instead of holding CI up. Every wait inside a
# test is bounded well below it; ThreadSanitizer runs the same work several times slower.
if(EFFECTS_SANITIZER STREQUAL "tsan")
  set(EFFECTS_TEST_TIMEOUT 180)
else()
  set(EFFECTS_TEST_TIMEOUT 120)
endif()

# effects_add_gtest(<name> SOURCES ... [LIBS ...] [ENV VAR=VALUE ...])
# One CTest test per binary. Each test binary gets a device root of its own, so property
# stores and device files of parallel tests never meet.
function(effects_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set(root ${CMAKE_BINARY_DIR}/device-roots/${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "EFFECT_DEVICE_ROOT=${root};TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1;UBSAN_OPTIONS=print_stacktrace=1 halt_on_error=1;${ARG_ENV}"
    FIXTURES_REQUIRED effects_clean_roots
    TIMEOUT ${EFFECTS_TEST_TIMEOUT})
endfunction()

# A fresh set of device roots for every test run.
add_test(NAME clean_device_roots COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/device-roots)
set_tests_properties(clean_device_roots PROPERTIES FIXTURES_SETUP effects_clean_roots)

# effects_add_benchmark(<name> SOURCES ... [LIBS ...])
# Built in the plain build only. CTest runs each once, briefly, so a broken benchmark fails CI;
# real figures come from running the binary by hand from the plain build, e.g.
# build/default/bin/framework_bench (Google Benchmark's own flags, such as --benchmark_filter,
# apply).
function(effects_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT EFFECTS_BENCHMARKS OR NOT EFFECTS_SANITIZER STREQUAL "")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "EFFECT_DEVICE_ROOT=${CMAKE_BINARY_DIR}/device-roots/${name}"
    FIXTURES_REQUIRED effects_clean_roots LABELS benchmark TIMEOUT ${EFFECTS_TEST_TIMEOUT})
endfunction()

# effects_add_fuzzer(<name> SOURCES ... [LIBS ...])
# libFuzzer targets, built only with clang and EFFECTS_FUZZERS=ON (the fuzz preset).
function(effects_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT EFFECTS_FUZZERS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# effects_object_library(<name> SOURCES ... [INCLUDE <dir>...] [PRIVATE_INCLUDE <dir>...]
#                        [LIBS ...] [OBJECT_LIBS ...] [ARCHIVE_LIBS ...] [HIDDEN])
# A library that plug-ins carry as their own code, in two forms over the same compiled objects:
#   <name>_objects  OBJECT library. A plug-in links it directly (effects_plugin(... LIBS
#                   <name>_objects)): the objects go in as the plug-in's own, outside any archive,
#                   so -Wl,--exclude-libs,ALL leaves what they export visible.
#   <name>          the same objects as a static, position-independent archive, for test programs
#                   and anything that does not export them.
# INCLUDE and LIBS reach the users of both; PRIVATE_INCLUDE only the objects' own sources.
# OBJECT_LIBS and ARCHIVE_LIBS name the one form of another such library that each form builds
# on (a plug-in links every object library itself; a test gets the archives through <name>).
# HIDDEN builds the objects with hidden visibility, so only what the sources mark is exported.
# Compile definitions and options the objects need go on <name>_objects.
function(effects_object_library name)
  cmake_parse_arguments(ARG "HIDDEN" ""
    "SOURCES;INCLUDE;PRIVATE_INCLUDE;LIBS;OBJECT_LIBS;ARCHIVE_LIBS" ${ARGN})
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(ARG_HIDDEN)
    set_target_properties(${name}_objects PROPERTIES
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(ARG_INCLUDE)
    target_include_directories(${name}_objects PUBLIC ${ARG_INCLUDE})
  endif()
  if(ARG_PRIVATE_INCLUDE)
    target_include_directories(${name}_objects PRIVATE ${ARG_PRIVATE_INCLUDE})
  endif()
  target_link_libraries(${name}_objects PUBLIC ${ARG_LIBS} ${ARG_OBJECT_LIBS})

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(ARG_INCLUDE)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} ${ARG_ARCHIVE_LIBS})
endfunction()

# effects_plugin(<target> SOURCES ... [LIBS ...] [EXPORT_MAP <version script>])
# A deliverable shared library: everything hidden except what the sources mark for export,
# and nothing of the static libraries it carries. A plug-in that carries libraries built with
# default visibility (the framework, the context base) names what it exports in a version script,
# which keeps the platform's and the outside libraries' inline and template code out of it.
function(effects_plugin name)
  cmake_parse_arguments(ARG "" "EXPORT_MAP" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON PREFIX "lib")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  if(ARG_EXPORT_MAP)
    target_link_options(${name} PRIVATE -Wl,--version-script=${ARG_EXPORT_MAP})
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${ARG_EXPORT_MAP})
  endif()
  # clang leaves the sanitizer runtime out of shared libraries; the executable brings it.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT EFFECTS_SANITIZER STREQUAL ""))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
