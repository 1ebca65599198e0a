# The factory banks and their installer: plain C++ on the framework, a library of its own that the
# plug-in links.
#
# The bank texts are generated, never typed: the generator (tools/factory-banks) reads the
# committed program table and the host parameter table and writes the texts as byte arrays into
# the build tree. Changing the table or the generator regenerates them.

set(VANTOR_FACTORY_BANK_TABLE "${CMAKE_SOURCE_DIR}/tools/factory-banks/factory-programs.txt")
set(VANTOR_FACTORY_BANK_TEXTS "${CMAKE_BINARY_DIR}/generated/factory-banks/FactoryBankTexts.cpp")

add_executable(vantor_factory_bank_generator "${CMAKE_SOURCE_DIR}/tools/factory-banks/FactoryBankGenerator.cpp")
target_include_directories(vantor_factory_bank_generator PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(vantor_factory_bank_generator PRIVATE vantor_core vantor_compile_options)
set_target_properties(vantor_factory_bank_generator PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

add_custom_command(
    OUTPUT "${VANTOR_FACTORY_BANK_TEXTS}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated/factory-banks"
    COMMAND vantor_factory_bank_generator "${VANTOR_FACTORY_BANK_TABLE}" "${VANTOR_FACTORY_BANK_TEXTS}"
    DEPENDS vantor_factory_bank_generator "${VANTOR_FACTORY_BANK_TABLE}"
    COMMENT "Generating the factory banks"
    VERBATIM)

add_library(vantor_factory_banks STATIC
    "${CMAKE_SOURCE_DIR}/plugin/processor/FactoryBanks.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/processor/FactoryBanks.h"
    "${CMAKE_SOURCE_DIR}/plugin/processor/FactoryBankInstaller.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/processor/FactoryBankInstaller.h"
    "${CMAKE_SOURCE_DIR}/plugin/processor/HostParameterTable.h"
    "${VANTOR_FACTORY_BANK_TEXTS}")
target_include_directories(vantor_factory_banks PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(vantor_factory_banks PUBLIC vantor_model vantor_core PRIVATE vantor_compile_options)

# For the tests that run the generator themselves.
add_library(vantor_factory_bank_generator_location INTERFACE)
target_compile_definitions(vantor_factory_bank_generator_location INTERFACE
    VANTOR_FACTORY_BANK_GENERATOR="$<TARGET_FILE:vantor_factory_bank_generator>"
    VANTOR_FACTORY_BANK_TABLE="${VANTOR_FACTORY_BANK_TABLE}")
