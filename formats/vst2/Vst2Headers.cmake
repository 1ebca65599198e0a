# The VST2 interface headers JUCE's VST2 client and VST2 host expect under
# pluginterfaces/vst2.x/, assembled in the build tree from Debian's fst-dev (the free,
# reverse-engineered VST2 headers) plus our own vstfxstore.h. Sets VANTOR_VST2_SDK_DIR to the
# folder that holds pluginterfaces/.
#
# fst declares the speaker list of a speaker arrangement as a flexible array; JUCE 7.0.5's VST2
# host sizes its arrangements as if it held 8 entries and writes past a smaller allocation. The
# copy here declares the 8 entries. If fst's text changes so that the patch no longer applies,
# configuration stops rather than building a host that overruns the heap.

find_path(VANTOR_FST_INCLUDE_DIR pluginterfaces/fst/fst.h REQUIRED
          DOC "Folder holding pluginterfaces/fst/fst.h (Debian package fst-dev)")

set(VANTOR_VST2_SDK_DIR "${CMAKE_BINARY_DIR}/vst2")
set(vst2_headers "${VANTOR_VST2_SDK_DIR}/pluginterfaces/vst2.x")

foreach(header aeffect.h aeffectx.h)
    configure_file("${VANTOR_FST_INCLUDE_DIR}/pluginterfaces/fst/${header}" "${vst2_headers}/${header}" COPYONLY)
endforeach()

file(READ "${VANTOR_FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h" fst_text)
set(flexible_speakers "t_fstSpeakerProperties speakers[];")
string(FIND "${fst_text}" "${flexible_speakers}" first_match)
string(FIND "${fst_text}" "${flexible_speakers}" last_match REVERSE)
if(first_match EQUAL -1 OR NOT first_match EQUAL last_match)
    message(FATAL_ERROR "fst.h (${VANTOR_FST_INCLUDE_DIR}) no longer declares the speaker list as "
                        "'${flexible_speakers}' exactly once: the 8-speaker patch does not apply.")
endif()
string(REPLACE "${flexible_speakers}" "t_fstSpeakerProperties speakers[8];" fst_text "${fst_text}")
# Written beside, then copied only when it differs, so a re-configure does not rebuild the clients.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/fst.h.patched" "${fst_text}")
configure_file("${CMAKE_CURRENT_BINARY_DIR}/fst.h.patched" "${vst2_headers}/fst.h" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${VANTOR_FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h")

configure_file("${CMAKE_CURRENT_LIST_DIR}/vstfxstore.h" "${vst2_headers}/vstfxstore.h" COPYONLY)
