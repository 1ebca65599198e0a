# The VST2 interface headers JUCE's VST2 client and VST2 host expect under
# pluginterfaces/vst2.x/, assembled in the build tree from Debian's fst-dev (the free,
# reverse-engineered VST2 headers) plus our own vstfxstore.h. Sets VANTOR_VST2_SDK_DIR to the
# folder that holds pluginterfaces/.
#
# Two records of fst's fst.h are shorter than the VST2 layout JUCE 7.0.5 writes into, so the copy
# here is patched:
# - the speaker list of a speaker arrangement is a flexible array in fst; JUCE's VST2 host sizes
#   its arrangements as if it held 8 entries and writes past a smaller allocation: 8 entries.
# - pin properties end with the 8-byte short label in fst; the VST2 layout has 48 reserved bytes
#   after it, and JUCE's VST2 client writes the short label with its terminator (9 bytes) into
#   the host's record: the reserved bytes are added.
# If fst's text changes so that a patch no longer applies, configuration stops rather than
# building a client or host that overruns memory.

# vantor_patch_fst(text_variable from to): replaces the one occurrence of `from`, or stops.
function(vantor_patch_fst text_variable from to)
    string(FIND "${${text_variable}}" "${from}" first_match)
    string(FIND "${${text_variable}}" "${from}" last_match REVERSE)
    if(first_match EQUAL -1 OR NOT first_match EQUAL last_match)
        message(FATAL_ERROR "fst.h no longer holds '${from}' exactly once: the patch to '${to}' "
                            "does not apply.")
    endif()
    string(REPLACE "${from}" "${to}" patched "${${text_variable}}")
    set(${text_variable} "${patched}" PARENT_SCOPE)
endfunction()

# vantor_patched_fst_text(fst_header out_variable): fst.h's text with both patches applied.
# Usable in script mode (tests/formats/vst2).
function(vantor_patched_fst_text fst_header out_variable)
    file(READ "${fst_header}" text)
    vantor_patch_fst(text "t_fstSpeakerProperties speakers[];" "t_fstSpeakerProperties speakers[8];")
    vantor_patch_fst(text "  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);"
                          "  char shortLabel[8];\n  char future[48];\n} FST_UNKNOWN(t_fstPinProperties);")
    set(${out_variable} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    return()
endif()

find_path(VANTOR_FST_INCLUDE_DIR pluginterfaces/fst/fst.h REQUIRED
          DOC "Folder holding pluginterfaces/fst/fst.h (Debian package fst-dev)")

set(VANTOR_VST2_SDK_DIR "${CMAKE_BINARY_DIR}/vst2")
set(vst2_headers "${VANTOR_VST2_SDK_DIR}/pluginterfaces/vst2.x")

foreach(header aeffect.h aeffectx.h)
    configure_file("${VANTOR_FST_INCLUDE_DIR}/pluginterfaces/fst/${header}" "${vst2_headers}/${header}" COPYONLY)
endforeach()

vantor_patched_fst_text("${VANTOR_FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h" fst_text)
# Written beside, then copied only when it differs, so a re-configure does not rebuild the clients.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/fst.h.patched" "${fst_text}")
configure_file("${CMAKE_CURRENT_BINARY_DIR}/fst.h.patched" "${vst2_headers}/fst.h" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${VANTOR_FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h")

configure_file("${CMAKE_CURRENT_LIST_DIR}/vstfxstore.h" "${vst2_headers}/vstfxstore.h" COPYONLY)

# fst marks what it has not documented yet with #warning and deprecated enumerators, which JUCE's
# VST2 client and host name; targets that compile them link this to keep their build output
# readable.
add_library(vantor_vst2_header_warnings INTERFACE)
target_compile_options(vantor_vst2_header_warnings INTERFACE -Wno-cpp -Wno-deprecated-declarations)
