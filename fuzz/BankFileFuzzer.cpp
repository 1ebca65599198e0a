// libFuzzer target for bank files: every input is the only ".bank" file of a folder that the
// processor's bank scan reads; every bank is then upgraded and the current program of the read
// bank restored and applied on one processor (fuzz/ProcessorInputChecks.h).

#include "fuzz/ProcessorFuzzing.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace
{
    std::unique_ptr<ProcessorInputChecks::Processor> processor;
    Vantor::File folder;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto root = ProcessorFuzzing::useTemporarySpecialFolders();
    ProcessorFuzzing::writeSeedsIfAsked ("bank");

    const auto banks = root / "fuzzed-banks";
    std::filesystem::create_directories (banks);
    folder = Vantor::File (banks.string().c_str());
    processor = ProcessorInputChecks::makePreparedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (ProcessorInputChecks::hasGrown (*processor))
        processor = ProcessorInputChecks::makePreparedProcessor();

    ProcessorFuzzing::require (ProcessorInputChecks::checkBankInput (*processor, folder, data, size));
    return 0;
}
