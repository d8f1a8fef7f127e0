# The layers: each folder of the program is a library (or a program) that links the
# layers it uses, and sees those and no others. docs/architecture.md draws the table.

# velmo_layer(<target> <folder>) counts <target> as one of <folder>'s: the folders of the
# libraries it links are those the folder's files may include.
function(velmo_layer target folder)
  set_target_properties(${target} PROPERTIES VELMO_FOLDER ${folder})
  string(REPLACE "/" "_" key ${folder})
  set_property(GLOBAL APPEND PROPERTY VELMO_LAYER_TARGETS_${key} ${target})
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
  velmo_layer(${target} ${folder})
endfunction()

# velmo_library(<name> PUBLIC <libs...> PRIVATE <libs...> [EXCLUDE <files...>]) builds
# every .cpp of the current folder but those EXCLUDE names (another target builds them)
# and exposes the folder's headers. PUBLIC: the libraries its headers include, which its
# users then see too; PRIVATE: those only its sources use.
function(velmo_library name)
  cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  velmo_expose(${name} ${folder})
endfunction()

# velmo_check_layers(<folders...>) writes the layer table, each folder with the folders
# of the libraries its targets link directly, and checks every build that no file of
# those folders includes a folder outside its row. Through a PUBLIC link a folder's
# files can find more (ui finds argo's headers, which core's headers include); only
# the row's folders may be included by name.
function(velmo_check_layers)
  set(table ${CMAKE_BINARY_DIR}/layers/table.cmake)
  set(rows "set(LAYER_FOLDERS ${ARGN})\n")
  set(checked)
  set(sources)
  set(targets)
  foreach(folder ${ARGN})
    string(REPLACE "/" "_" key ${folder})
    get_property(folder_targets GLOBAL PROPERTY VELMO_LAYER_TARGETS_${key})
    if(NOT folder_targets)
      continue()  # not built here (ui/qt without VELMO_WITH_UI)
    endif()
    list(APPEND checked ${folder})
    set(uses)
    foreach(target ${folder_targets})
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(link ${links})
        if(TARGET ${link})
          get_target_property(used ${link} VELMO_FOLDER)
          if(used AND NOT used STREQUAL folder)
            list(APPEND uses ${used})
          endif()
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES uses)
    list(SORT uses)
    string(APPEND rows "set(LAYER_USES_${key} \"${uses}\")\n")
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${files})
    list(APPEND targets ${folder_targets})
  endforeach()
  string(APPEND rows "set(LAYER_CHECKED ${checked})\n")
  file(CONFIGURE OUTPUT ${table} CONTENT "${rows}")
  set(stamp ${CMAKE_BINARY_DIR}/layers/checked.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DTABLE=${table} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/layer_check.cmake
    DEPENDS ${sources} ${table} ${CMAKE_SOURCE_DIR}/cmake/layer_check.cmake
    COMMENT "Checking the includes against the layer table")
  add_custom_target(velmo_layers ALL DEPENDS ${stamp})
  # Before anything of theirs is compiled, so that a wrong include stops the build first.
  foreach(target ${targets})
    add_dependencies(${target} velmo_layers)
  endforeach()
endfunction()
