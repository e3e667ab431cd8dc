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
