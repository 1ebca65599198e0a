#pragma once

// What the plug-in processor must guarantee for outside input, shared by the state and bank-file
// fuzzers and by the unit test that replays their findings. Each check returns null when the
// processor behaved, or a description of what went wrong.

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "framework/core/File.h"
#include "framework/core/JSON.h"
#include "framework/core/Variant.h"
#include "framework/model/PluginProperties.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace ProcessorInputChecks
{
    using Processor = QVLZantheraKVAudioProcessor;

    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 64;

    /** The state block, zero byte included. */
    inline std::string saveState (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    /** The bank list: names, current indices, every program's name and marks, and the current
        program's values in full (a restore touches only the program it puts back, which becomes
        current). */
    inline std::string describeBanks (Processor& processor)
    {
        const std::lock_guard<std::recursive_mutex> lock (processor.getProgramLock());
        const Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();
        std::string description = std::to_string (banks.getCurrentBankIndex());

        for (Vantor::int32 b = 0; b < banks.getNumBanks(); ++b)
        {
            const Vantor::ProgramBank& bank = banks.getBank (b);
            description += '|';
            description += bank.getName().toByteString();
            description += ':';
            description += std::to_string (bank.getCurrentProgramIndex());

            for (Vantor::int32 p = 0; p < bank.getNumPrograms(); ++p)
            {
                const Vantor::Program& program = bank.getProgram (p);
                description += '/';
                description += program.getName().toByteString();
                description += program.isModified() ? "M" : "";
                description += program.isUnsaved() ? "U" : "";
                description += program.isReadOnly() ? "R" : "";
            }
        }

        if (banks.getCurrentBankIndex() >= 0)
        {
            Vantor::Variant object (Vantor::Variant::Type::Object);
            banks.getCurrentBank().getCurrentProgram().toVariant (object);
            description += '#';
            description += Vantor::JSON::toString (object).toByteString();
        }

        return description;
    }

    /** A fresh processor prepared for playback, as a host would hold it. */
    inline std::unique_ptr<Processor> makePreparedProcessor()
    {
        auto processor = std::make_unique<Processor>();
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** The state block restored: a block that changes anything must be acceptable, leave a valid
        current program, every host parameter within [0, 1] and a following audio block finite. */
    inline const char* checkStateInput (Processor& processor, const std::uint8_t* data, std::size_t size)
    {
        if (size > 0x7FFFFFFF)
            return nullptr;

        const std::string stateBefore = saveState (processor);
        const std::string banksBefore = describeBanks (processor);

        processor.setStateInformation (data, static_cast<int> (size));

        const bool unchanged = saveState (processor) == stateBefore && describeBanks (processor) == banksBefore;

        if (! Processor::isAcceptableStateBlock (data, size))
            return unchanged ? nullptr : "a refused block changed the processor";

        const Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();

        if (banks.getCurrentBankIndex() < 0 || banks.getCurrentBankIndex() >= banks.getNumBanks())
            return "no valid current bank";

        const Vantor::ProgramBank& bank = banks.getCurrentBank();

        if (bank.getCurrentProgramIndex() < 0 || bank.getCurrentProgramIndex() >= bank.getNumPrograms())
            return "no valid current program";

        for (auto* parameter : processor.getParameters())
        {
            const float value = parameter->getValue();

            if (! (value >= 0.0f && value <= 1.0f))
                return "a host parameter left [0, 1]";
        }

        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            const float sample = 0.5f * std::sin (0.07f * static_cast<float> (i));
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return "an audio block after the restore is not finite";

        // Values out of range are mended where programs are brought to the current form.
        processor.takeUpPendingParameterChanges();
        const Vantor::Program& current = processor.getCurrentProgramObject();

        for (Vantor::int32 i = 0; i < current.getNumParameters(); ++i)
        {
            const float value = current.getParameterValue (i);

            if (! (value >= 0.0f && value <= 1.0f))
                return "a restored program holds a value outside [0, 1]";
        }

        return nullptr;
    }

    /** The program as a state block, the way getStateInformation writes one. */
    inline std::string stateBlockOf (const Vantor::Program& program)
    {
        Vantor::Variant object (Vantor::Variant::Type::Object);
        program.toVariant (object);
        std::string block = Vantor::JSON::toString (object).toByteString();
        block.push_back ('\0');
        return block;
    }

    /** The bytes as the only bank file of folder, through the processor's own bank path: the
        scan, the upgrade of every bank, then the current program of the first read bank restored
        and applied. The scan must leave a valid current bank and program; every upgraded program
        must hold every host parameter and the plug-in's version. */
    inline const char* checkBankInput (Processor& processor, const Vantor::File& folder, const std::uint8_t* data, std::size_t size)
    {
        {
            std::ofstream out ((folder.getFullPathName() + "/Fuzzed.bank").toByteString(), std::ios::binary | std::ios::trunc);
            out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));

            if (! out)
                return nullptr; // the machine, not the processor
        }

        static const Vantor::Program templateProgram = Processor::makeDefaultProgram();
        Vantor::ProgramBankAggregator banks (Vantor::PluginProperties::getInstance());
        Processor::loadProgramBanks (folder, templateProgram, banks);

        if (banks.getNumBanks() < 1 || banks.getCurrentBankIndex() < 0 || banks.getCurrentBankIndex() >= banks.getNumBanks())
            return "the scan left no valid current bank";

        const Vantor::int32 version = Vantor::PluginProperties::getInstance().getVersionNumber();

        for (Vantor::int32 b = 0; b < banks.getNumBanks(); ++b)
        {
            Vantor::ProgramBank& bank = banks.getBank (b);

            if (bank.getNumPrograms() > 0
                && (bank.getCurrentProgramIndex() < 0 || bank.getCurrentProgramIndex() >= bank.getNumPrograms()))
                return "a bank points at no program of its own";

            processor.upgradeProgramBank (bank);

            if (bank.getVersion() != version)
                return "an upgraded bank is not at the plug-in's version";

            for (Vantor::int32 p = 0; p < bank.getNumPrograms(); ++p)
            {
                const Vantor::Program& program = bank.getProgram (p);

                if (program.getNumParameters() != templateProgram.getNumParameters())
                    return "a program lost host parameters";

                if (program.getVersion() != version)
                    return "an upgraded program is not at the plug-in's version";
            }
        }

        const Vantor::ProgramBank& first = banks.getBank (0);

        if (first.getNumPrograms() == 0)
            return nullptr;

        const std::string block = stateBlockOf (first.getCurrentProgram());
        return checkStateInput (processor, reinterpret_cast<const std::uint8_t*> (block.data()), block.size());
    }

    /** Restores pile up programs in the current bank: a new processor now and then keeps every
        input's work small. */
    inline bool hasGrown (Processor& processor)
    {
        const std::lock_guard<std::recursive_mutex> lock (processor.getProgramLock());
        return processor.getProgramBanks().getCurrentBank().getNumPrograms() > 64;
    }
}
