# The fst patches, in script mode:
#   cmake -DFST_HEADER=<fst.h> -DWORK_DIR=<folder> -DCASE=<case> -P Vst2HeadersTest.cmake
# CASE "patches" patches the installed header and prints "both patches applied"; the other cases
# patch an altered copy, which must stop with "does not apply".

include("${CMAKE_CURRENT_LIST_DIR}/../../../formats/vst2/Vst2Headers.cmake")

if(CASE STREQUAL "patches")
    vantor_patched_fst_text("${FST_HEADER}" text)
    foreach(expected "t_fstSpeakerProperties speakers[8];" "char shortLabel[8];\n  char future[48];\n}")
        string(FIND "${text}" "${expected}" position)
        if(position EQUAL -1)
            message(FATAL_ERROR "patched fst.h lacks '${expected}'")
        endif()
    endforeach()
    message(STATUS "both patches applied")
    return()
endif()

file(READ "${FST_HEADER}" text)
if(CASE STREQUAL "speakers-renamed")
    string(REPLACE "speakers[];" "speaker[];" text "${text}")
elseif(CASE STREQUAL "speakers-twice")
    string(APPEND text "\nt_fstSpeakerProperties speakers[];\n")
elseif(CASE STREQUAL "pins-extended")
    string(REPLACE "char shortLabel[8];\n}" "char shortLabel[8];\n  char reserved[48];\n}" text "${text}")
else()
    message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()

file(WRITE "${WORK_DIR}/fst.h" "${text}")
vantor_patched_fst_text("${WORK_DIR}/fst.h" patched)
message(STATUS "patched an altered fst.h")
