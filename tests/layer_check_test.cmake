# cmake -DCHECK=<layer_check.cmake> -DTABLE=<the build's table> -DSOURCE_DIR=<tree>
#       -DWORK=<folder> -P layer_check_test.cmake
# The layer check on the real table: the tree as it is passes; a tree with one planted
# include against the table fails, naming the file and the include; includes the table
# allows pass.
cmake_minimum_required(VERSION 3.25)

function(run_check tree result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DTABLE=${TABLE} -P ${CHECK}
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE ignored)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")
run_check(${SOURCE_DIR} result output)
if(NOT result EQUAL 0)
  string(APPEND failures "the tree itself is refused:\n${output}\n")
endif()

# file | include planted in it | why it is refused
set(refused
  "ui/menu.cpp|argo/nc_file.h|ui reaches argo only through core"
  "ui/menu.cpp|reader/protocol.h|ui reaches the protocol only through core"
  "ui/app.h|ui/qt/qt_services.h|ui/qt is above ui"
  "plot/plot.cpp|core/browse.h|core is above plot"
  "base/profile_data.h|client/shared_memory.h|base names nothing of the reader client"
  "argo/probe.cpp|base/limits.h|argo links nothing of the viewer"
  "variables/variables.cpp|base/profile_data.h|the table of variables is below every layer"
  "text/encoding.cpp|argo/read_failure.h|text does not read files"
  "text/list_text.cpp|files/text_file.h|text formats and writes no file"
  "files/text_file.cpp|text/encoding.h|the file writer knows no text form"
  "ui/menu.cpp|render/raster.h|the window logic links no renderer"
  "render/raster.cpp|ui/qt/qt_surface.h|the renderer uses no window system"
  "reader/velmo_reader.cpp|client/reader_client.h|the reader links nothing of its caller"
  "reader/velmo_reader.cpp|core/dataset.h|the reader links nothing of core"
  "client/reader_client.cpp|core/dataset.h|the reader client knows nothing of the data model"
  "client/reader_pool.cpp|text/texts.h|the reader client shows no text"
  "cli/batch.cpp|ui/app.h|velmo-csv has no window"
  "core/browse.cpp|tests/nc_fixture.h|a layer includes nothing of the tests"
  "coast/gshhg.cpp|argo/nc_file.h|the coastline reader reads no Argo file"
  "coast/map_extent.cpp|core/dataset.h|the map's geography knows nothing of the data model")
foreach(row ${refused})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 file)
  list(GET row 1 included)
  list(GET row 2 why)
  set(tree ${WORK}/refused)
  file(REMOVE_RECURSE ${tree})
  get_filename_component(folder ${file} DIRECTORY)
  file(WRITE ${tree}/${file} "#include \"${folder}/own.h\"\n#include <string>\n  #  include \"${included}\"  // ${why}\n")
  file(WRITE ${tree}/tests/nc_fixture.h "")
  run_check(${tree} result output)
  if(result EQUAL 0)
    string(APPEND failures "${file} including ${included} passed (${why})\n")
  elseif(NOT output MATCHES "${file} includes ${included}")
    string(APPEND failures "${file} including ${included} failed without naming them:\n${output}\n")
  endif()
endforeach()

# Includes the table allows, and lines that only look like includes.
set(tree ${WORK}/allowed)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/ui/qt/qt_services.cpp
  "#include \"ui/qt/qt_services.h\"\n#include \"ui/services.h\"\n#include \"core/view_options.h\"\n"
  "#include \"text/encoding.h\"\n#include \"base/font.h\"\n")
file(WRITE ${tree}/ui/menu.cpp "#include \"core/browse.h\"\n// #include \"argo/nc_file.h\"\n#include <netcdf.h>\n")
file(WRITE ${tree}/core/dataset.cpp "#include \"argo/probe.h\"\n#include \"reader/protocol.h\"\n#include \"text/encoding.h\"\n"
  "#include \"client/reader_client.h\"\n")
file(WRITE ${tree}/client/reader_client.cpp
  "#include \"client/reader_pool.h\"\n#include \"reader/protocol.h\"\n#include \"argo/classic_file.h\"\n#include \"base/posix_io.h\"\n")
file(WRITE ${tree}/files/text_file.cpp "#include \"base/posix_io.h\"\n#include \"generated.h\"\n")
file(WRITE ${tree}/render/png_export.cpp
  "#include \"ui/paint.h\"\n#include \"files/text_file.h\"\n#include \"core/browse.h\"\n#include \"plot/plot.h\"\n")
run_check(${tree} result output)
if(NOT result EQUAL 0)
  string(APPEND failures "includes the table allows were refused:\n${output}\n")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
