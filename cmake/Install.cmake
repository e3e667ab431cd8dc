# `cmake --install <build>` installs for the user who runs it: the VST3 and LV2 bundles where hosts
# look for a user's plug-ins (~/.vst3 and ~/.lv2 of the HOME at install time), and the standalone
# application as `kelvo-handpan` with its desktop entry and icon below the prefix (by default
# ~/.local: bin/, share/applications/, share/kelvo-handpan/).

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH
    "Where the standalone application, its desktop entry and icon are installed" FORCE)
endif()

set(HANDPAN_ARTEFACTS "${CMAKE_CURRENT_BINARY_DIR}/KelvoHandpan_artefacts/$<CONFIG>")

# The bundles' destinations are read when installing, so that HOME decides them, not the HOME of
# whoever configured the tree.
install(CODE "
  file(INSTALL \"${HANDPAN_VST3_BUNDLE}\" DESTINATION \"\$ENV{HOME}/.vst3\" USE_SOURCE_PERMISSIONS)
  file(INSTALL \"${HANDPAN_LV2_BUNDLE}\" DESTINATION \"\$ENV{HOME}/.lv2\" USE_SOURCE_PERMISSIONS)
")

install(PROGRAMS "${HANDPAN_ARTEFACTS}/Standalone/Kelvo Handpan" DESTINATION bin RENAME kelvo-handpan)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/source/resources/handpan_bronze.png"
  DESTINATION share/kelvo-handpan RENAME kelvo-handpan.png)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/docs/handpan-render.1" DESTINATION share/man/man1)

# The desktop entry names the installed program and icon by their full paths, known only once the
# prefix is.
install(CODE "
  set(HANDPAN_EXEC \"\${CMAKE_INSTALL_PREFIX}/bin/kelvo-handpan\")
  set(HANDPAN_ICON \"\${CMAKE_INSTALL_PREFIX}/share/kelvo-handpan/kelvo-handpan.png\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/kelvo-handpan.desktop.in\"
    \"${CMAKE_CURRENT_BINARY_DIR}/install/kelvo-handpan.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/install/kelvo-handpan.desktop\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
")
