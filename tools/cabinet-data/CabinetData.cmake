# The stand-in cabinet data: a generator of our own synthesises the cabinet archive and the
# built-in impulse responses from tools/cabinet-data/CabinetVoicings.h at build time and the
# cabinet library compiles them in. Included from dsp/cabinet/CMakeLists.txt, after the library.

set(cabinet_data_folder "${CMAKE_SOURCE_DIR}/tools/cabinet-data")

# The model is a library so that the tests can check the data against a fresh generation and build
# damaged archives with the same zip writer.
add_library(vantor_cabinet_data_model STATIC
    "${cabinet_data_folder}/CabinetDataModel.cpp"
    "${cabinet_data_folder}/ZipWriter.cpp")
target_include_directories(vantor_cabinet_data_model PUBLIC "${CMAKE_SOURCE_DIR}")
find_package(ZLIB REQUIRED)
target_link_libraries(vantor_cabinet_data_model PUBLIC ZLIB::ZLIB PRIVATE vantor_compile_options)

add_executable(vantor_cabinet_data_generator "${cabinet_data_folder}/GenerateCabinetData.cpp")
target_link_libraries(vantor_cabinet_data_generator PRIVATE vantor_cabinet_data_model vantor_compile_options)

set(cabinet_data_output "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${cabinet_data_output}")
add_custom_command(
    OUTPUT "${cabinet_data_output}/CabinetArchiveData.cpp" "${cabinet_data_output}/BuiltInCabinetTables.cpp"
    COMMAND vantor_cabinet_data_generator "${cabinet_data_output}"
    DEPENDS vantor_cabinet_data_generator
    COMMENT "Generating the stand-in cabinet data"
    VERBATIM)

target_sources(vantor_cabinet PRIVATE
    "${cabinet_data_output}/CabinetArchiveData.cpp"
    "${cabinet_data_output}/BuiltInCabinetTables.cpp")
