# Read by ctest when it starts (a test include file): one test per suite of
# the GoogleTest binary ZOLT_SUITES_EXE, run in a process of its own with the
# properties ZOLT_SUITES_PROPERTIES. A suite's tests share a fixture and run
# together; the leak check ends each process.
if(NOT EXISTS "${ZOLT_SUITES_EXE}")
  # Not built: the entry fails and says so rather than the suites vanishing.
  add_test("${ZOLT_SUITES_TARGET}.not_built" "${ZOLT_SUITES_EXE}")
  return()
endif()
execute_process(COMMAND "${ZOLT_SUITES_EXE}" --gtest_list_tests OUTPUT_VARIABLE listing
                RESULT_VARIABLE status ERROR_QUIET TIMEOUT 120)
if(NOT status EQUAL 0)
  add_test("${ZOLT_SUITES_TARGET}.list" "${ZOLT_SUITES_EXE}" --gtest_list_tests)
  set_tests_properties("${ZOLT_SUITES_TARGET}.list" PROPERTIES ${ZOLT_SUITES_PROPERTIES})
  return()
endif()
# Parameter values in the listing may hold characters that split a CMake list.
string(REGEX REPLACE "[;\\[\\]]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ..."; the tests are indented.
  if(line MATCHES "^([^ ]+)\\.( |$)")
    add_test("${CMAKE_MATCH_1}" "${ZOLT_SUITES_EXE}" "--gtest_filter=${CMAKE_MATCH_1}.*")
    set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES ${ZOLT_SUITES_PROPERTIES})
  endif()
endforeach()
