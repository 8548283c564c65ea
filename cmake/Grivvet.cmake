# Helpers shared by every target of the project.

# Strict warnings on our own code only; third-party headers come in as SYSTEM.
# UNINSTRUMENTED: under GRIVVET_SANITIZE, link the sanitizer runtime without instrumenting the
# target's own code (test bodies: instrumenting GoogleTest's macros took most of that build).
function(grivvet_strict target)
  cmake_parse_arguments(ARG "UNINSTRUMENTED" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(GRIVVET_SANITIZE)
    if(NOT ARG_UNINSTRUMENTED)
      # GCC 12 reports false maybe-uninitialized warnings inside libstdc++ (std::regex,
      # std::function) once the sanitizers instrument the code.
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined -Wno-maybe-uninitialized)
    endif()
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Adds every sub-folder of the current directory that has a CMakeLists.txt, in name order.
function(grivvet_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# grivvet_add_tests(<name> SOURCES ... LIBS ...)
# One GoogleTest executable per target, registered with CTest. Its main() makes the run headless
# (offscreen Qt platform, null audio driver) unless the caller chose otherwise.
function(grivvet_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET grivvet_test_main)
    add_library(grivvet_test_main STATIC ${PROJECT_SOURCE_DIR}/cmake/headless_test_main.cpp)
    target_link_libraries(grivvet_test_main PUBLIC GTest::gmock GTest::gtest)
    grivvet_strict(grivvet_test_main UNINSTRUMENTED)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} grivvet_test_main)
  # The code under test is instrumented in its own libraries.
  grivvet_strict(${name} UNINSTRUMENTED)
  # Optimising test bodies took half of a cold build and bought nothing: the libraries under
  # test keep their own flags.
  target_compile_options(${name} PRIVATE -O0)
  # One CTest entry per suite, listed when CTest runs (cmake/gtest_suites.cmake says why).
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(GENERATE OUTPUT "${suites_file}" CONTENT
       "include(\"${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake\")
grivvet_add_test_suites(\"$<TARGET_FILE:${name}>\" \"${CMAKE_CURRENT_BINARY_DIR}\" 600)
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
endfunction()

# Every program below the folder waits for the pixel font fetch (target grivvet_font), which the
# toolkit reads at run time. Only programs: a library's compile does not need the file, and a
# download there would hold back every compile that builds on the toolkit.
function(grivvet_programs_wait_for_font dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${target} grivvet_font)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    grivvet_programs_wait_for_font(${sub})
  endforeach()
endfunction()
