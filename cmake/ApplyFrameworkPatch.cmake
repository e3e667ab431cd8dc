# cmake -DSOURCE=file -DPATCH=file.patch -DOUTPUT=file -DPATCH_PROGRAM=patch -P ApplyFrameworkPatch.cmake
# Writes SOURCE with PATCH applied to OUTPUT. The framework's sources have Windows line ends; the
# copy is made with plain ones so that the patch file is ordinary text.
file(READ "${SOURCE}" content)
string(REPLACE "\r\n" "\n" content "${content}")
file(WRITE "${OUTPUT}.unpatched" "${content}")
execute_process(
  COMMAND "${PATCH_PROGRAM}" --silent --forward --no-backup-if-mismatch --reject-file=-
          --output=${OUTPUT}.new "${OUTPUT}.unpatched" "${PATCH}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE "${OUTPUT}.unpatched")
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.new")
  message(FATAL_ERROR "${PATCH} does not apply to ${SOURCE}:\n${output}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
