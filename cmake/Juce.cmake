# JUCE stands only at the edge of the framework: the few translation units that hand values to
# JUCE live in <folder>/juce/ and are compiled by whoever links JUCE (the plug-in, the JUCE-side
# tests), never into the plain framework libraries.

find_package(JUCE CONFIG REQUIRED)
find_package(ZLIB REQUIRED)

# JUCE settings shared by every target that compiles JUCE modules. Debian's JUCE leaves out its
# bundled zlib, so the system one is linked wherever juce_core goes.
add_library(vantor_juce_settings INTERFACE)
target_compile_definitions(vantor_juce_settings INTERFACE
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(vantor_juce_settings INTERFACE ZLIB::ZLIB)

function(vantor_add_juce_edge target folder)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/juce/*.cpp")
    add_library(${target} INTERFACE)
    target_sources(${target} INTERFACE ${sources})
endfunction()

# juce_core compiled once, as a static library that every target needing it links: linked through
# juce::juce_core instead, each executable would compile the whole module again. Code generation as
# in the rest of the project (SSE2, no contraction), without the warning flags that JUCE's own
# sources do not meet.
add_library(vantor_juce_core STATIC $<TARGET_PROPERTY:juce::juce_core,INTERFACE_SOURCES>)
target_include_directories(vantor_juce_core PUBLIC $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(vantor_juce_core PUBLIC $<TARGET_PROPERTY:juce::juce_core,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(vantor_juce_core PUBLIC $<TARGET_PROPERTY:juce::juce_core,INTERFACE_LINK_LIBRARIES> vantor_juce_settings)
target_compile_options(vantor_juce_core PRIVATE -ffp-contract=off -fno-fast-math
    $<$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>:-msse2>)

# Compiles the named JUCE modules (other than juce_core) into target, with their settings but without
# following their dependencies down to juce_core's sources: the target links vantor_juce_core.
function(vantor_add_juce_modules target)
    foreach(module IN LISTS ARGN)
        get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${module_sources})
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_link_libraries(${target} PRIVATE vantor_juce_core)
endfunction()
