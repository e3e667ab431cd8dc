# `cpack -G DEB` in the build folder makes a Debian package that installs system-wide: the VST3
# bundle in /usr/lib/vst3, the LV2 bundle in /usr/lib/lv2, the standalone application as
# /usr/bin/kelvo-handpan with its desktop entry and icon, and /usr/bin/handpan-render. Its
# dependencies are the libraries dpkg-shlibdeps finds in those programs.
#
# The package's files are the "debian" component, left out of a plain `cmake --install`, which
# keeps installing for the user (cmake/Install.cmake).

set(HANDPAN_PACKAGE_NAME kelvo-handpan)

install(DIRECTORY "${HANDPAN_VST3_BUNDLE}" DESTINATION lib/vst3
  COMPONENT debian EXCLUDE_FROM_ALL USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${HANDPAN_LV2_BUNDLE}" DESTINATION lib/lv2
  COMPONENT debian EXCLUDE_FROM_ALL USE_SOURCE_PERMISSIONS)
install(PROGRAMS "${HANDPAN_ARTEFACTS}/Standalone/Kelvo Handpan" DESTINATION bin RENAME ${HANDPAN_PACKAGE_NAME}
  COMPONENT debian EXCLUDE_FROM_ALL)
install(TARGETS handpan-render RUNTIME DESTINATION bin
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/handpan-render.1 DESTINATION share/man/man1
  COMPONENT debian EXCLUDE_FROM_ALL)

# On the system path the desktop entry names the program and the icon by name.
set(HANDPAN_EXEC ${HANDPAN_PACKAGE_NAME})
set(HANDPAN_ICON ${HANDPAN_PACKAGE_NAME})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/kelvo-handpan.desktop.in
  ${CMAKE_CURRENT_BINARY_DIR}/package/${HANDPAN_PACKAGE_NAME}.desktop @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/${HANDPAN_PACKAGE_NAME}.desktop DESTINATION share/applications
  COMPONENT debian EXCLUDE_FROM_ALL)
# The picture is 1254 pixels square, a size the icon theme has no folder for.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/source/resources/handpan_bronze.png DESTINATION share/pixmaps
  RENAME ${HANDPAN_PACKAGE_NAME}.png COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${HANDPAN_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Kelvo Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sampled nine-note handpan (VST3, LV2 and standalone)")
set(CPACK_PACKAGE_DESCRIPTION "A sampled nine-note handpan with any nine-note tuning, chord keys, arpeggios and a studio effects chain, as a VST3 and an LV2 instrument, a standalone application and the command-line renderer handpan-render.")
set(CPACK_PACKAGE_CONTACT "Kelvo Audio <support@kelvo-audio.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME ${HANDPAN_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelvo-audio.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
