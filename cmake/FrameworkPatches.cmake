# Fixes of ours to framework sources that the plug-in compiles: the framework stays as Debian
# installs it; the build compiles a patched copy instead of the original file.
#
#   vst3-private-data-trailer.patch   the VST3 wrapper trusted the length in the trailer it adds
#                                     to every state, and read before the start of a state whose
#                                     trailer claimed more bytes than it held.
#   vst3-long-blocks.patch            a host passing more samples than it prepared for overran
#                                     the wrapper's buffers; such blocks now play in pieces of the
#                                     prepared length.
#
# A patch that no longer applies (another framework version) stops the configuration with a
# message, so that the fix is looked at again rather than lost.

find_program(HANDPAN_PATCH_PROGRAM patch REQUIRED)

set(HANDPAN_FRAMEWORK_PATCHES "${CMAKE_CURRENT_LIST_DIR}/framework-patches")
set(HANDPAN_PATCHED_DIR "${CMAKE_BINARY_DIR}/framework-patched")

# The VST3 wrapper, compiled in place of the module's juce_audio_plugin_client_VST3.cpp (which
# only includes it). Its own relative includes are found through the original folder.
set(handpan_vst3_unit "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
set(handpan_vst3_wrapper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(handpan_vst3_patched "${HANDPAN_PATCHED_DIR}/juce_VST3_Wrapper.cpp")
set(handpan_vst3_patches
  "${HANDPAN_FRAMEWORK_PATCHES}/vst3-private-data-trailer.patch"
  "${HANDPAN_FRAMEWORK_PATCHES}/vst3-long-blocks.patch")
# Passed to the script as one argument.
string(REPLACE ";" "|" handpan_vst3_patch_argument "${handpan_vst3_patches}")

# Applied once while configuring, so that a patch that does not fit fails here, and again by the
# build whenever a patch changes.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${handpan_vst3_wrapper} -DPATCHES=${handpan_vst3_patch_argument}
          -DOUTPUT=${handpan_vst3_patched} -DPATCH_PROGRAM=${HANDPAN_PATCH_PROGRAM}
          -P ${CMAKE_CURRENT_LIST_DIR}/ApplyFrameworkPatch.cmake
  RESULT_VARIABLE handpan_patch_result)
if(NOT handpan_patch_result EQUAL 0)
  message(FATAL_ERROR "The framework's VST3 wrapper could not be patched (see above).")
endif()
add_custom_command(OUTPUT ${handpan_vst3_patched}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${handpan_vst3_wrapper} -DPATCHES=${handpan_vst3_patch_argument}
          -DOUTPUT=${handpan_vst3_patched} -DPATCH_PROGRAM=${HANDPAN_PATCH_PROGRAM}
          -P ${CMAKE_CURRENT_LIST_DIR}/ApplyFrameworkPatch.cmake
  DEPENDS ${handpan_vst3_wrapper} ${handpan_vst3_patches} ${CMAKE_CURRENT_LIST_DIR}/ApplyFrameworkPatch.cmake
  COMMENT "Patching the framework's VST3 wrapper"
  VERBATIM)
set_source_files_properties(${handpan_vst3_patched} PROPERTIES
  INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")

get_target_property(handpan_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND handpan_vst3_sources "${handpan_vst3_unit}" handpan_vst3_index)
if(handpan_vst3_index LESS 0)
  message(FATAL_ERROR "The framework's VST3 target does not compile ${handpan_vst3_unit}; the wrapper patch cannot be put in its place.")
endif()
list(REMOVE_AT handpan_vst3_sources ${handpan_vst3_index})
list(APPEND handpan_vst3_sources "${handpan_vst3_patched}")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${handpan_vst3_sources}")
