# Makes small inputs with the sample generator and runs every benchmark once on them.
# cmake -DGENERATOR=... -DBENCH=... -DDIR=... -P smoke.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${DIR})
foreach(input "float;120;80" "packed;120;80;--packed" "typical;30;50" "tiny;1;1")
  list(POP_FRONT input name profiles levels)
  execute_process(COMMAND ${GENERATOR} ${DIR}/${name}.nc --profiles ${profiles} --levels ${levels} ${input}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_argo_sample failed for ${name}.nc: ${status}")
  endif()
endforeach()
execute_process(COMMAND nccopy -k nc4 ${DIR}/float.nc ${DIR}/nc4.nc)
execute_process(COMMAND nccopy -k nc4 -d1 ${DIR}/float.nc ${DIR}/nc4z.nc)
execute_process(COMMAND ${BENCH} --smoke --float ${DIR}/float.nc --packed ${DIR}/packed.nc
                        --typical ${DIR}/typical.nc --tiny ${DIR}/tiny.nc
                        --nc4 ${DIR}/nc4.nc --nc4z ${DIR}/nc4z.nc
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velmo_bench --smoke failed: ${status}")
endif()
