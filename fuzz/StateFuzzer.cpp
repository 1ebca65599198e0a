// libFuzzer target for the plug-in state: every input is handed to setStateInformation of one
// processor. A block that is refused must leave the processor exactly as it was; one that changes
// it must leave a valid current program, every host parameter within [0, 1] and a finite audio
// block after it (fuzz/ProcessorInputChecks.h).

#include "fuzz/ProcessorFuzzing.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
    std::unique_ptr<ProcessorInputChecks::Processor> processor;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    ProcessorFuzzing::useTemporarySpecialFolders();
    ProcessorFuzzing::writeSeedsIfAsked ("state");
    processor = ProcessorInputChecks::makePreparedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (ProcessorInputChecks::hasGrown (*processor))
        processor = ProcessorInputChecks::makePreparedProcessor();

    ProcessorFuzzing::require (ProcessorInputChecks::checkStateInput (*processor, data, size));
    return 0;
}
