# velmo_test(<stem> LIBS <libs...>) builds tests/<stem>_test.cpp and registers it with CTest.
# LABEL names a ctest label; the window tests of tests/qt carry "qt", so the sanitizer
# build, which has no Qt, runs everything else with -LE qt.
# Only the tests need GoogleTest, so a build for running alone (BUILD_TESTING=OFF) does not.
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
endif()
function(velmo_test stem)
  cmake_parse_arguments(T "" "LABEL" "LIBS;SOURCES" ${ARGN})
  add_executable(${stem}_test ${CMAKE_SOURCE_DIR}/tests/${stem}_test.cpp ${T_SOURCES})
  target_link_libraries(${stem}_test PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${stem}_test PRIVATE
    VELMO_SHARED_DATA="${VELMO_SHARED_DATA}")
  add_test(NAME ${stem} COMMAND ${stem}_test)
  if(T_LABEL)
    set_tests_properties(${stem} PROPERTIES LABELS ${T_LABEL})
  endif()
endfunction()
