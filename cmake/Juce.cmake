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
