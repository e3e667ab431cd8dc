# Installs a built tree into a temporary home, as `cmake --install` does for a user, and checks
# that hosts and the desktop find what they look for. Run by ctest:
#   cmake -DBUILD_DIR=<tree> -DCONFIG=<config> -DWORK_DIR=<scratch> -DLV2_URI=<uri> -P CheckInstall.cmake
# ctest runs it only where the tree has built the standalone application.

set(artefacts "${BUILD_DIR}/KelvoHandpan_artefacts/${CONFIG}")

set(home "${WORK_DIR}/home")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${home}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}"
          "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${home}/.local"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result})")
endif()

foreach(path
    ".vst3/Kelvo Handpan.vst3/Contents/x86_64-linux/Kelvo Handpan.so"
    ".lv2/Kelvo Handpan.lv2/manifest.ttl"
    ".lv2/Kelvo Handpan.lv2/dsp.ttl"
    ".lv2/Kelvo Handpan.lv2/libKelvo Handpan.so"
    ".local/bin/kelvo-handpan"
    ".local/share/kelvo-handpan/kelvo-handpan.png"
    ".local/share/man/man1/handpan-render.1"
    ".local/share/applications/kelvo-handpan.desktop")
  if(NOT EXISTS "${home}/${path}")
    message(FATAL_ERROR "not installed: ~/${path}")
  endif()
endforeach()

execute_process(COMMAND test -x "${home}/.local/bin/kelvo-handpan" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "~/.local/bin/kelvo-handpan is not executable")
endif()

file(READ "${home}/.local/share/applications/kelvo-handpan.desktop" entry)
foreach(line
    "Exec=\"${home}/.local/bin/kelvo-handpan\""
    "Icon=${home}/.local/share/kelvo-handpan/kelvo-handpan.png"
    "Name=Kelvo Handpan")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()

find_program(desktop_file_validate desktop-file-validate)
if(desktop_file_validate)
  execute_process(COMMAND "${desktop_file_validate}" "${home}/.local/share/applications/kelvo-handpan.desktop"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate rejects the desktop entry")
  endif()
endif()

# An LV2 host that searches only the user's folder lists the plug-in with its ports.
find_program(lv2info lv2info)
if(lv2info)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=${home}/.lv2" "${lv2info}" "${LV2_URI}"
    RESULT_VARIABLE result OUTPUT_VARIABLE info ERROR_VARIABLE info)
  foreach(expected "Name:              Kelvo Handpan" "Symbol:      audio_out_1" "Symbol:      audio_out_2"
      "Symbol:      in" "Natural bronze")
    string(FIND "${info}" "${expected}" at)
    if(NOT result EQUAL 0 OR at LESS 0)
      message(FATAL_ERROR "lv2info (${result}) does not show '${expected}':\n${info}")
    endif()
  endforeach()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message("installed into a temporary home and found by lv2info")
