# The tests zip (component tests of cmake/package_windows.cmake), for running the tests on a
# Windows machine, where the access lists, locks, links and virus scanners are Windows' own:
# the test programs that ctest runs, the files that their cases load (the library, tierstamp, the
# stand-ins, the worker of the reliability cases, the sources that the help is compared with),
# each at its place relative to the build tree, as the programs look for them
# (testing_support::BuildPath), with run-tests.cmd and its list of the tests, tests.txt, made
# from ctest's registry at the package step (cmake/tests_zip.py).
set(TIERSTAMP_TESTS_ZIP_DATA $<TARGET_FILE:vTierStampLocalData64> $<TARGET_FILE:tierstamp>
  $<TARGET_FILE:tierstamp_courier> $<TARGET_FILE:tierstamp_scribe>
  $<TARGET_FILE:reliability_worker> ${FAKES_DIR} ${CMAKE_BINARY_DIR}/source)
install(CODE "execute_process(COMMAND \"${PROJECT_SOURCE_DIR}/cmake/tests_zip.py\"
    \"${CMAKE_CROSSCOMPILING_EMULATOR}\" \"${CMAKE_BINARY_DIR}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TIERSTAMP_tests_DIR}\"
    \"${PROJECT_SOURCE_DIR}/cmake/run-tests.cmd\" ${TIERSTAMP_TESTS_ZIP_DATA}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR \"the tests zip's folder could not be made\")
  endif()" COMPONENT tests)
