# The VST3 wrapper's audio path without the per-block allocations of JUCE 7.0.5 (see the patch's
# header): the wrapper includes <juce_audio_processors/format_types/juce_VST3Common.h>, so a patched
# copy in the build tree, searched before JUCE's modules, takes the installed header's place for the
# wrapper alone. A patch that no longer applies stops the configuration instead of building the
# unpatched header unnoticed.
function(ostrel_patch_juce_vst3_wrapper target)
    set(original "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
    set(patch_file "${PROJECT_SOURCE_DIR}/cmake/patches/juce_VST3Common-map-by-reference.patch")
    set(include_root "${CMAKE_BINARY_DIR}/juce-patched")
    set(patched "${include_root}/juce_audio_processors/format_types/juce_VST3Common.h")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "JUCE's VST3 header is not at ${original}")
    endif()
    find_program(OSTREL_PATCH_PROGRAM patch REQUIRED)
    file(MAKE_DIRECTORY "${include_root}/juce_audio_processors/format_types")
    execute_process(
        COMMAND "${OSTREL_PATCH_PROGRAM}" --batch --forward --silent --reject-file=-
            --output=${patched} "${original}" "${patch_file}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        file(REMOVE "${patched}")
        message(FATAL_ERROR "cmake/patches/juce_VST3Common-map-by-reference.patch does not apply to "
            "${original}:\n${output}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")
    target_include_directories(${target} BEFORE PRIVATE "${include_root}")
endfunction()
