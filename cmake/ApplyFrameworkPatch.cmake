# cmake -DSOURCE=file -DPATCHES="a.patch|b.patch" -DOUTPUT=file -DPATCH_PROGRAM=patch -P ApplyFrameworkPatch.cmake
# Writes SOURCE with the patches applied in order to OUTPUT. The framework's sources have Windows
# line ends; the copy is made with plain ones so that the patch files are ordinary text.
file(READ "${SOURCE}" content)
string(REPLACE "\r\n" "\n" content "${content}")
file(WRITE "${OUTPUT}.new" "${content}")
string(REPLACE "|" ";" patches "${PATCHES}")
foreach(patch IN LISTS patches)
  execute_process(
    COMMAND "${PATCH_PROGRAM}" --silent --forward --no-backup-if-mismatch --reject-file=-
            "${OUTPUT}.new" "${patch}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.new")
    message(FATAL_ERROR "${patch} does not apply to ${SOURCE}:\n${output}")
  endif()
endforeach()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
