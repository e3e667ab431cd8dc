# Makes the Debian package of a built tree with `cpack -G DEB`, unpacks it with `dpkg-deb -x` and
# checks that it installs what hosts, the desktop and a shell look for, with the runtime libraries
# dpkg-shlibdeps found. Run by ctest:
#   cmake -DBUILD_DIR=<tree> -DWORK_DIR=<scratch> -DLV2_URI=<uri> -P CheckPackage.cmake
# ctest runs it only where the tree has built the standalone application and dpkg-deb exists.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(
  COMMAND cpack --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB -B "${WORK_DIR}/out"
  RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${result}):\n${log}")
endif()
file(GLOB packages "${WORK_DIR}/out/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages instead of one:\n${log}")
endif()
list(GET packages 0 package)
get_filename_component(package_name "${package}" NAME)
if(NOT package_name STREQUAL "kelvo-handpan_5.2.0_amd64.deb")
  message(FATAL_ERROR "the package is named ${package_name}")
endif()

set(root "${WORK_DIR}/root")
execute_process(COMMAND dpkg-deb -x "${package}" "${root}" RESULT_VARIABLE result ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed (${result}):\n${log}")
endif()

set(expected
  "usr/lib/vst3/Kelvo Handpan.vst3/Contents/x86_64-linux/Kelvo Handpan.so"
  "usr/lib/lv2/Kelvo Handpan.lv2/manifest.ttl"
  "usr/lib/lv2/Kelvo Handpan.lv2/dsp.ttl"
  "usr/lib/lv2/Kelvo Handpan.lv2/ui.ttl"
  "usr/lib/lv2/Kelvo Handpan.lv2/libKelvo Handpan.so"
  "usr/bin/kelvo-handpan"
  "usr/bin/handpan-render"
  "usr/share/applications/kelvo-handpan.desktop"
  "usr/share/pixmaps/kelvo-handpan.png"
  "usr/share/man/man1/handpan-render.1")
file(GLOB_RECURSE unpacked RELATIVE "${root}" "${root}/*")
list(SORT unpacked)
list(SORT expected)
if(NOT unpacked STREQUAL expected)
  string(REPLACE ";" "\n  " unpacked_lines "${unpacked}")
  message(FATAL_ERROR "the package holds other files than expected:\n  ${unpacked_lines}")
endif()

foreach(program kelvo-handpan handpan-render)
  execute_process(COMMAND test -x "${root}/usr/bin/${program}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "/usr/bin/${program} is not executable")
  endif()
endforeach()
execute_process(COMMAND "${root}/usr/bin/handpan-render" --help RESULT_VARIABLE result OUTPUT_VARIABLE help
  ERROR_VARIABLE help)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the packaged handpan-render --help fails (${result}):\n${help}")
endif()

# The packaged description carries the menus' real values.
file(READ "${root}/usr/lib/lv2/Kelvo Handpan.lv2/dsp.ttl" description)
string(FIND "${description}" "rdfs:label \"Hall\" ;\n\t\trdf:value 1 ;" at)
if(at LESS 0)
  message(FATAL_ERROR "the packaged dsp.ttl does not give \"Hall\" its value 1")
endif()

# The entry names the program and the icon the way the system paths find them.
set(entry_file "${root}/usr/share/applications/kelvo-handpan.desktop")
file(READ "${entry_file}" entry)
foreach(line "Exec=\"kelvo-handpan\"" "Icon=kelvo-handpan\n" "Name=Kelvo Handpan")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()
find_program(desktop_file_validate desktop-file-validate)
if(desktop_file_validate)
  execute_process(COMMAND "${desktop_file_validate}" "${entry_file}" RESULT_VARIABLE result OUTPUT_VARIABLE log
    ERROR_VARIABLE log)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate rejects the packaged desktop entry:\n${log}")
  endif()
endif()

# The control fields: name, version and the libraries the programs and bundles link.
execute_process(COMMAND dpkg-deb -f "${package}" Package Version Architecture Depends
  RESULT_VARIABLE result OUTPUT_VARIABLE control)
foreach(field "Package: kelvo-handpan" "Version: 5.2.0" "Architecture: amd64" "libc6 (>=" "libstdc++6"
    "libasound2" "libfreetype6" "libflac12" "libvorbis0a" "libpng16-16" "libjpeg62-turbo" "zlib1g")
  string(FIND "${control}" "${field}" at)
  if(NOT result EQUAL 0 OR at LESS 0)
    message(FATAL_ERROR "the package's control fields lack '${field}':\n${control}")
  endif()
endforeach()

# An LV2 host that searches the packaged folder finds the plug-in.
find_program(lv2info lv2info)
if(lv2info)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=${root}/usr/lib/lv2" "${lv2info}" "${LV2_URI}"
    RESULT_VARIABLE result OUTPUT_VARIABLE info ERROR_VARIABLE info)
  string(FIND "${info}" "Name:              Kelvo Handpan" at)
  if(NOT result EQUAL 0 OR at LESS 0)
    message(FATAL_ERROR "lv2info (${result}) does not find the packaged LV2 plug-in:\n${info}")
  endif()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message("${package_name} installs the bundles, programs, desktop entry and icon under /usr")
