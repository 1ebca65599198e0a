// Presets chosen the way a host chooses them: by restoring a state block that names a program of a
// factory bank. The instance moves to that bank and program and takes the block's values; the
// host's own program list holds a single "Default" whose selection changes nothing.

#include "HostStateBlocks.h"
#include "HostedFormat.h"

#include "framework/core/JSON.h"
#include "framework/core/Variant.h"
#include "plugin/processor/FactoryBanks.h"
#include "plugin/processor/HostParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "pluginterfaces/vst2.x/aeffectx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    using Vantor::Testing::programTextOf;
    using Vantor::Testing::withProgramText;

    using Format = Vantor::Testing::HostedFormat;

    struct FactoryProgram
    {
        std::string bank, name;
        Vantor::Variant object;                    // as the bank file holds it
        std::map<std::string, double> values;      // by parameter name
    };

    /** Every program of every factory bank, taken in turns from the banks (the first of each bank,
        then the second of each...), so that consecutive programs lie in different banks. */
    std::vector<FactoryProgram> factoryProgramsInTurns()
    {
        std::vector<std::vector<FactoryProgram>> banks;

        for (const Vantor::FactoryBank& bank : Vantor::getFactoryBanks())
        {
            Vantor::Variant root;
            EXPECT_TRUE (Vantor::JSON::parse (bank.getText(), root).ok) << bank.bankName;

            auto& programs = banks.emplace_back();
            for (const Vantor::Variant& object : root.getObjectReference().getValue ("Programs").getArrayReference())
            {
                FactoryProgram& program = programs.emplace_back();
                program.bank = bank.bankName;
                program.name = object.getObjectReference().getValue ("Name").getString().toUTF8();
                program.object = object;
                for (const Vantor::Variant& entry : object.getObjectReference().getValue ("Parameters").getArrayReference())
                    for (const Vantor::NamedVariant& member : entry.getObjectReference())
                        program.values[member.name.toUTF8()] = member.value.isInt() ? member.value.getInt() : member.value.getDouble();
            }
        }

        size_t longest = 0;
        for (const auto& programs : banks)
            longest = std::max (longest, programs.size());

        std::vector<FactoryProgram> inTurns;
        for (size_t k = 0; k < longest; ++k)
            for (const auto& programs : banks)
                if (k < programs.size())
                    inTurns.push_back (programs[k]);
        return inTurns;
    }

    /** The program's text with one parameter's value replaced. */
    std::string textWith (const FactoryProgram& program, const char* parameterName, double value)
    {
        Vantor::Variant object = program.object;
        for (Vantor::NamedVariant& member : object.getObjectReference())
            if (member.name == "Parameters")
                for (Vantor::Variant& entry : member.value.getArrayReference())
                    if (entry.getObjectReference().contains (parameterName))
                        entry.getObjectReference().setValue (parameterName, Vantor::Variant (value));
        return Vantor::JSON::toString (object).toUTF8();
    }

    std::string memberOf (const std::string& programText, const char* member, const char* inner = nullptr)
    {
        Vantor::Variant root;
        if (! Vantor::JSON::parse (programText.c_str(), root).ok || ! root.isObject())
            return {};
        const Vantor::Variant* value = &root.getObjectReference().getValue (member);
        if (inner != nullptr && value->isObject())
            value = &value->getObjectReference().getValue (inner);
        return value->isString() ? std::string (value->getString().toUTF8()) : std::string();
    }

    class ProgramSwitching : public ::testing::TestWithParam<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> instantiate()
        {
            manager.addDefaultFormats();
            return Vantor::Testing::loadOurs (manager, GetParam().isVst3, 48000.0, 256);
        }

        juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock block;
            instance.getStateInformation (block);
            return block;
        }

        juce::AudioPluginFormatManager manager;
    };

    // The migration of the factory programs' old form rewrites the cabinet choice; every other
    // stored value arrives as the bank file gives it.
    bool migrationRewrites (const std::string& parameterName)
    {
        return parameterName == "Cab A Model" || parameterName == "Cab B Model";
    }

    constexpr const char* markerParameter = "Input Level";
    constexpr double markerValue = 0.321;

    // The host parameters move in steps of 0.001: a host reads a program's value at its nearest step.
    double asHostReadsIt (double programValue)
    {
        return std::floor (programValue * 1000.0 + 0.5) / 1000.0;
    }
}

TEST_P (ProgramSwitching, StateNamingAFactoryProgramSelectsItsBankProgramAndValues)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    const std::vector<FactoryProgram> programs = factoryProgramsInTurns();
    ASSERT_GE (programs.size(), 3u);

    std::map<std::string, int> indexOfName;
    for (const Vantor::HostParameter& p : Vantor::hostParameters)
        indexOfName[p.name] = p.index;

    for (const FactoryProgram& program : programs)
    {
        SCOPED_TRACE (program.bank + " / " + program.name);

        // The program's own values, but one that no factory program holds: the restored values
        // must come from the block, not from the bank.
        const juce::MemoryBlock block = withProgramText (stateOf (*instance), GetParam().isVst3,
                                                         textWith (program, markerParameter, markerValue));
        instance->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        const std::string restored = programTextOf (stateOf (*instance), GetParam().isVst3);
        EXPECT_EQ (memberOf (restored, "Name"), program.name);
        EXPECT_EQ (memberOf (restored, "Attributes", "Bank"), program.bank);

        const auto& parameters = instance->getParameters();
        EXPECT_NEAR (parameters[indexOfName.at (markerParameter)]->getValue(), markerValue, 1.0e-6);
        for (const auto& [name, value] : program.values)
        {
            if (name != markerParameter && ! migrationRewrites (name))
            {
                EXPECT_NEAR (parameters[indexOfName.at (name)]->getValue(), asHostReadsIt (value), 1.0e-6) << name;
            }
        }
    }
}

TEST_P (ProgramSwitching, HostProgramListIsASingleDefaultWhoseSelectionChangesNothing)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    // JUCE's VST3 client lists programs only when there are several.
    const int numPrograms = GetParam().isVst3 ? 0 : 1;
    EXPECT_EQ (instance->getNumPrograms(), numPrograms);
    EXPECT_EQ (instance->getCurrentProgram(), 0);
    for (int index = 0; index < numPrograms; ++index)
        EXPECT_EQ (instance->getProgramName (index), "Default");

    // Away from the start so that a selection resetting anything would show.
    const FactoryProgram program = factoryProgramsInTurns().back();
    const juce::MemoryBlock block = withProgramText (stateOf (*instance), GetParam().isVst3,
                                                     textWith (program, markerParameter, markerValue));
    instance->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const juce::MemoryBlock before = stateOf (*instance);
    ASSERT_EQ (memberOf (programTextOf (before, GetParam().isVst3), "Name"), program.name);

    for (int index : { 0, 1, 5 })
        instance->setCurrentProgram (index);

    // JUCE's VST2 host passes a selection on only when it differs from the current one: ask the
    // plug-in directly as well, the current index and others.
    if (! GetParam().isVst3)
    {
        auto* effect = static_cast<AEffect*> (instance->getPlatformSpecificData());
        ASSERT_NE (effect, nullptr);
        for (int index : { 0, 1, 7 })
            effect->dispatcher (effect, effSetProgram, 0, index, nullptr, 0.0f);
        EXPECT_EQ (effect->dispatcher (effect, effGetProgram, 0, 0, nullptr, 0.0f), 0);
    }

    EXPECT_EQ (stateOf (*instance), before);
}

INSTANTIATE_TEST_SUITE_P (Formats, ProgramSwitching, Vantor::Testing::bothFormats, Vantor::Testing::formatNameOf<Format>);
