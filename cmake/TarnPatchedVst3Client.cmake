# The plug-in's VST3 client is JUCE's own wrapper with two fixes kept in this repository,
# applied in this order:
# - juce-vst3-private-data-bounds.patch: a state blob's "JUCEPrivateData" length is checked
#   against the blob's size before the wrapper reads the private section;
# - juce-vst3-host-sees-present-values.patch: what the host hears of the parameters is their
#   present value. A change made off the message thread is reported with the parameter's value
#   at the time of the report, not the value noted with the change, which a host edit in the
#   same block or a restored state may have replaced; and before a program change makes the
#   host read every value back, the controller takes the processor's values.
# The patches were made for one exact wrapper file; any other one stops the configuration, so
# the fixes are never silently lost or misapplied after a JUCE update.
set(tarn_vst3_wrapper_sha256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9)
set(tarn_vst3_wrapper_patches
    "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-private-data-bounds.patch"
    "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-host-sees-present-values.patch")

get_target_property(tarn_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(tarn_client_module "${tarn_juce_modules}/juce_audio_plugin_client")
set(tarn_client_copy "${CMAKE_BINARY_DIR}/patched/juce_audio_plugin_client")

file(SHA256 "${tarn_client_module}/VST3/juce_VST3_Wrapper.cpp" tarn_found_sha256)
if(NOT tarn_found_sha256 STREQUAL tarn_vst3_wrapper_sha256)
    message(FATAL_ERROR "The system's JUCE VST3 wrapper (${tarn_client_module}/VST3/juce_VST3_Wrapper.cpp) "
        "is not the one the patches in ${CMAKE_CURRENT_LIST_DIR} were made for (SHA-256 ${tarn_found_sha256}, "
        "expected ${tarn_vst3_wrapper_sha256}). Check whether the new wrapper still needs the fixes and remake the patches.")
endif()

find_program(TARN_PATCH_PROGRAM patch REQUIRED)

# The wrapper with its neighbours, so its relative includes resolve; line ends made LF so that
# the patch applies byte for byte.
file(REMOVE_RECURSE "${tarn_client_copy}")
file(COPY "${tarn_client_module}/utility" DESTINATION "${tarn_client_copy}")
file(READ "${tarn_client_module}/VST3/juce_VST3_Wrapper.cpp" tarn_wrapper_text)
string(REPLACE "\r\n" "\n" tarn_wrapper_text "${tarn_wrapper_text}")
file(WRITE "${tarn_client_copy}/VST3/juce_VST3_Wrapper.cpp" "${tarn_wrapper_text}")

foreach(tarn_patch IN LISTS tarn_vst3_wrapper_patches)
    execute_process(
        COMMAND "${TARN_PATCH_PROGRAM}" --batch --forward --silent -p0 -i "${tarn_patch}"
        WORKING_DIRECTORY "${tarn_client_copy}"
        RESULT_VARIABLE tarn_patch_result
        OUTPUT_VARIABLE tarn_patch_output
        ERROR_VARIABLE tarn_patch_output)
    if(NOT tarn_patch_result EQUAL 0)
        message(FATAL_ERROR "Could not apply ${tarn_patch}: ${tarn_patch_output}")
    endif()
endforeach()

# The module's VST3 translation unit, compiling the patched copy instead of the system's.
file(WRITE "${tarn_client_copy}/juce_audio_plugin_client_VST3.cpp"
    "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")

get_target_property(tarn_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER tarn_client_sources EXCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(APPEND tarn_client_sources "${tarn_client_copy}/juce_audio_plugin_client_VST3.cpp")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${tarn_client_sources}")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${tarn_vst3_wrapper_patches} "${tarn_client_module}/VST3/juce_VST3_Wrapper.cpp")
