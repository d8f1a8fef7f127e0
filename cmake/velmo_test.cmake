# velmo_test(<stem> LIBS <libs...>) builds tests/<stem>_test.cpp and registers it with CTest.
# Tests carry the label of their library so the sanitizer build can pick the core ones.
# Only the tests need GoogleTest, so a build for running alone (BUILD_TESTING=OFF) does not.
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
endif()
function(velmo_test stem)
  cmake_parse_arguments(T "" "LABEL" "LIBS;SOURCES" ${ARGN})
  add_executable(${stem}_test ${CMAKE_SOURCE_DIR}/tests/${stem}_test.cpp ${T_SOURCES})
  target_link_libraries(${stem}_test PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${stem}_test PRIVATE
    VELMO_SHARED_DATA="${CMAKE_SOURCE_DIR}/../shared/data")
  add_test(NAME ${stem} COMMAND ${stem}_test)
  if(T_LABEL)
    set_tests_properties(${stem} PROPERTIES LABELS ${T_LABEL})
  endif()
endfunction()

# velmo_library(<name> LIBS <libs...>) builds every .cpp of the current folder.
# A folder without sources yet gives an interface library, so the tree always configures.
function(velmo_library name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()
