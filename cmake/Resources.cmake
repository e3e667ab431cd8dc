# Embedded resources. Each namespace is its own small static library so that a changed asset
# rebuilds only its generated source.
set(HANDPAN_RESOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/source/resources)

add_library(HandpanResources INTERFACE)

function(handpan_add_resources target)
  set(files)
  foreach(name IN LISTS ARGN)
    if(EXISTS ${HANDPAN_RESOURCE_DIR}/${name})
      list(APPEND files ${HANDPAN_RESOURCE_DIR}/${name})
    endif()
  endforeach()
  if(files)
    # A changed asset re-runs the configure step, which rewrites the generator's input list and so
    # re-embeds the asset.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
    juce_add_binary_data(${target} NAMESPACE ${target} HEADER_NAME ${target}.h SOURCES ${files})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(HandpanResources INTERFACE ${target})
  endif()
endfunction()

handpan_add_resources(SampleData handpan.zip)
handpan_add_resources(HarmonyData harmony.json tunings.json)
handpan_add_resources(PanArt handpan_bronze.png)

# The editor's typeface: Open Sans (Apache License 2.0) from Debian's fonts-open-sans, embedded
# from the installed package so that no font file lives in the repository.
set(HANDPAN_FONT_DIR /usr/share/fonts/truetype/open-sans CACHE PATH
  "Folder that holds OpenSans-Regular.ttf and OpenSans-Bold.ttf")
set(HANDPAN_FONT_FILES ${HANDPAN_FONT_DIR}/OpenSans-Regular.ttf ${HANDPAN_FONT_DIR}/OpenSans-Bold.ttf)
foreach(face IN LISTS HANDPAN_FONT_FILES)
  if(NOT EXISTS ${face})
    message(FATAL_ERROR "The editor's typeface ${face} is missing: install Debian's fonts-open-sans "
      "(bash scripts/setup.sh) or point HANDPAN_FONT_DIR at a folder holding it.")
  endif()
endforeach()
juce_add_binary_data(EditorFonts NAMESPACE EditorFonts HEADER_NAME EditorFonts.h SOURCES ${HANDPAN_FONT_FILES})
set_target_properties(EditorFonts PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(HandpanResources INTERFACE EditorFonts)
