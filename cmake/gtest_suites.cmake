# Read by CTest, not CMake: registers one test per GoogleTest suite of a test executable.
#
# A test process pays for its start-up, and a scene test's start-up (about a hundred effect sheets
# decoded) costs more than its body: one process per test spent most of the test run loading the
# same sheets again. One process per suite keeps the suites apart and pays that once per suite.

function(grivvet_add_test_suites exe workdir timeout)
  get_filename_component(exe_name "${exe}" NAME)
  # Suites of different executables share names (Audio, Providers...): "game:FighterView".
  string(REGEX REPLACE "^grivvet_|_tests$" "" prefix "${exe_name}")
  if(NOT EXISTS "${exe}")
    add_test("${exe_name}_NOT_BUILT" "${exe}")
    return()
  endif()
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${workdir}"
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE listing_errors
                  RESULT_VARIABLE listed
                  TIMEOUT 60)
  if(NOT listed EQUAL 0)
    # Keep the failure visible as a failing test rather than a silently shorter run.
    add_test("${exe_name}_CANNOT_LIST" "${exe}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    # Suite lines start at column 0 ("Suite." or "Rows/Suite." or "Typed/0.  # TypeParam = ...");
    # test lines are indented.
    if(line MATCHES "^([^ #]+)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_")
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
      endif()
    elseif(line MATCHES "^  [^ ]" AND DEFINED count_${suite} AND NOT line MATCHES "^  DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    set(test_name "${prefix}:${suite}")
    add_test("${test_name}" "${exe}" "--gtest_filter=${suite}.*")
    # COST: with no timings from an earlier run (a fresh CI machine) CTest starts the largest
    # suites first instead of leaving them for the end. A suite whose every test skipped itself
    # (no OpenGL, a missing font) exits with 77 (the test main) and reports as skipped.
    set_tests_properties("${test_name}" PROPERTIES
      WORKING_DIRECTORY "${workdir}"
      TIMEOUT "${timeout}"
      COST "${count_${suite}}"
      SKIP_RETURN_CODE 77)
  endforeach()
endfunction()
