// The plug-in state the host stores with its project: the current program as one line of JSON text
// and a zero byte. Restoring puts the program back into the bank it names.

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "framework/core/JSON.h"
#include "framework/core/Variant.h"

#include <string>

using namespace Vantor;

void QVLZantheraKVAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    takeUpPendingParameterChanges();

    Variant object (Variant::Type::Object);
    getCurrentProgramObject().toVariant (object);
    const std::string text = JSON::toString (object).toByteString();

    const char terminator = 0;
    destData.append (text.data(), text.size());
    destData.append (&terminator, 1);
}

bool QVLZantheraKVAudioProcessor::isAcceptableStateBlock (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size < 2)
        return false;

    const auto* bytes = static_cast<const std::uint8_t*> (data);

    if (bytes[0] != '{' || bytes[size - 1] != 0 || bytes[size - 2] != '}')
        return false;

    // Lenient UTF-8: a stray continuation byte passes alone, a lead byte needs its continuation
    // bytes inside the block, and from 0xF0 on at least four bytes from the lead on.
    std::size_t i = 0;

    while (bytes[i] != 0)
    {
        const std::uint8_t lead = bytes[i];
        std::size_t continuations = 0;

        if (lead >= 0xFC)
            return false;

        if (lead >= 0xF8)       continuations = 4;
        else if (lead >= 0xF0)  continuations = 3;
        else if (lead >= 0xE0)  continuations = 2;
        else if (lead >= 0xC0)  continuations = 1;

        if (lead >= 0xF0 && size - i < 4)
            return false;

        if (continuations > size - i - 1)
            return false;

        for (std::size_t k = 1; k <= continuations; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;

        i += 1 + continuations;

        if (i >= size)
            return false;
    }

    // The first zero byte must be the last byte of the block.
    return i == size - 1;
}

void QVLZantheraKVAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that is refused, does not parse or holds no program changes nothing: banks, current
    // program, units and undo history stay as they are.
    if (sizeInBytes < 0 || ! isAcceptableStateBlock (data, static_cast<std::size_t> (sizeInBytes)))
        return;

    const String text (static_cast<const char*> (data), 0, sizeInBytes - 1);

    Variant value;

    if (! JSON::parse (text, value).ok)
        return;

    const std::lock_guard<std::recursive_mutex> lock (programLock);
    takeUpPendingParameterChanges();

    Program program (programBanks.getCurrentBank().getTemplateProgram());

    if (! program.fromVariant (value).ok)
        return;

    migrateProgram (program);
    restoreProgram (program);
    applyCurrentProgram();
}

void QVLZantheraKVAudioProcessor::restoreProgram (Program program)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);

    const int32 bankIndex = programBanks.indexOfBank (program.getBank());

    if (bankIndex >= 0)
    {
        programBanks.setCurrentBankIndex (bankIndex);
        ProgramBank& bank = programBanks.getBank (bankIndex);
        const int32 programIndex = bank.indexOfProgram (program.getName());

        if (programIndex >= 0)
        {
            bank.setCurrentProgramIndex (programIndex);
            bank.getProgram (programIndex).copyValuesFrom (program);
            return;
        }

        program.setUnsaved (true);
        program.setReadOnly (false);
        bank.storeProgram (program, true);
        return;
    }

    program.setUnsaved (true);
    program.setReadOnly (false);

    ProgramBank& bank = programBanks.getCurrentBank();

    while (bank.containsProgram (program.getName()))
        program.setName (program.getName() + " 2");

    bank.storeProgram (program, true);
}
