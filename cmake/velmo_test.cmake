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

# velmo_expose(<target> <folder>) lets what links <target> include "<folder>/...". Each
# folder is reached through an include directory of its own holding only a link to it,
# so a file can include a folder's headers only when its target links that folder's
# target, and the compiler refuses an include against the layers.
function(velmo_expose target folder)
  string(REPLACE "/" "_" key ${folder})
  set(dir ${CMAKE_BINARY_DIR}/layers/${key})
  get_filename_component(parent ${dir}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${dir})
  else()
    target_include_directories(${target} PUBLIC ${dir})
  endif()
endfunction()

# velmo_library(<name> LIBS <libs...> [EXCLUDE <files...>]) builds every .cpp of the
# current folder but those EXCLUDE names (another target builds them) and exposes the
# folder's headers. A folder without sources gives an interface library.
function(velmo_library name)
  cmake_parse_arguments(L "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  velmo_expose(${name} ${folder})
endfunction()
