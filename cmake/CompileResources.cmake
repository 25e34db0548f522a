# cmake -DWINDRES=tool -DINPUT=script.rc -DINCLUDE=folder[;folder...] -DOUTPUT=file.res -P CompileResources.cmake
#
# Compiles a resource script into a .res file with windres, as the Windows
# build compiles it (the same tool, the same include folder), and fails on
# anything windres reports, warnings included: they point at faults in a
# script of ours that windres passes over. The include folders are searched
# in their order, for #include lines and for the files that the script names. A second resource of the same
# type and id, for one, is only a warning ("duplicate value"), and windres
# keeps the last of them.
foreach(parameter WINDRES INPUT INCLUDE OUTPUT)
  if("${${parameter}}" STREQUAL "")
    message(FATAL_ERROR "CompileResources.cmake: ${parameter} is not given")
  endif()
endforeach()

set(partial "${OUTPUT}.partial")
set(includes "")
foreach(folder IN LISTS INCLUDE)
  list(APPEND includes -I "${folder}")
endforeach()
execute_process(
  COMMAND "${WINDRES}" ${includes} -i "${INPUT}" -O res -o "${partial}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE said
  ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR NOT said STREQUAL "")
  file(REMOVE "${partial}")
  if(result EQUAL 0)
    set(result "0, but it reported")
  endif()
  message(FATAL_ERROR "windres compiled ${INPUT} with exit code ${result}:\n${said}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
