# Flags shared by every target of the project.
#
# Plug-ins run on other people's machines: build for the x86-64 baseline (SSE2), never for the
# build machine, and keep IEEE semantics (no contraction into fused multiply-adds, no fast-math)
# so that results are the same on every host.

add_library(vantor_compile_options INTERFACE)
add_library(Vantor::compile_options ALIAS vantor_compile_options)

target_compile_options(vantor_compile_options INTERFACE
    -Wall -Wextra
    -ffp-contract=off
    -fno-fast-math)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    target_compile_options(vantor_compile_options INTERFACE -msse2)
endif()

if(VANTOR_SANITIZE)
    # Applies to everything built in this tree, the tests and their libraries alike.
    add_compile_options(-fsanitize=${VANTOR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VANTOR_SANITIZE})
endif()

# One library per source folder: every .cpp of the folder. Headers are included by their path from
# the repository root ("dsp/filters/IIRFilter.h"), but each library exports only its own folder:
# the build tree holds, per library, a root with just that folder in it (a link to the source
# folder), so a library or test sees the folders of what it links and nothing else, and an include
# of a library that is not linked (one above, or a sibling) fails to compile. RECURSE takes in the
# subfolders too (dsp/amps keeps one folder per amplifier model and pedal; they form one library).
function(vantor_add_library target folder)
    cmake_parse_arguments(ARG "RECURSE" "" "LINKS" ${ARGN})
    if(ARG_RECURSE)
        set(glob GLOB_RECURSE)
    else()
        set(glob GLOB)
    endif()
    file(${glob} sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    file(${glob} headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.h")

    set(exported "${CMAKE_BINARY_DIR}/exported-headers/${target}")
    get_filename_component(parent "${exported}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${exported}/${folder}" SYMBOLIC)

    if(sources)
        add_library(${target} STATIC ${sources} ${headers})
        target_include_directories(${target} PUBLIC "${exported}")
        target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE vantor_compile_options)
    else()
        add_library(${target} INTERFACE ${headers})
        target_include_directories(${target} INTERFACE "${exported}")
        target_link_libraries(${target} INTERFACE ${ARG_LINKS})
    endif()
endfunction()
