// The amplifier-cabinet lock under a host, with no editor open: automating "Amp A Model" and
// "Amp B Model" block by block moves each locked chain's cabinet at the next block, in real-time
// and in offline (non-realtime) rendering; once the plug-in's message thread has run, the host
// parameter "Cab A/B Model", the saved program and the sound agree, and the saved state restores
// them.

#include "GuitarSignal.h"
#include "HostStateBlocks.h"
#include "HostedFormat.h"

#include "framework/core/JSON.h"
#include "framework/core/Variant.h"
#include "plugin/processor/HostParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;

    struct ChainKeys
    {
        const char* amplifierModel;
        const char* cabinetModel;
        const char* solo;
        const char* lockKey;
        const char* cabinetKey;
    };

    const ChainKeys chains[2] {
        { "Amp A Model", "Cab A Model", "Mixer Chain A Solo", "AmpCabinetALocked", "InternalCabinetA" },
        { "Amp B Model", "Cab B Model", "Mixer Chain B Solo", "AmpCabinetBLocked", "InternalCabinetB" },
    };

    int indexOf (const char* name)
    {
        return Vantor::indexOfHostParameter (name);
    }

    struct Case
    {
        Vantor::Testing::HostedFormat format;
        bool offline;
    };

    void PrintTo (const Case& c, std::ostream* stream)
    {
        *stream << c.format.name << (c.offline ? " offline" : " realtime");
    }

    /** The program inside a state, as JSON. */
    Vantor::Variant programOf (juce::AudioPluginInstance& instance, bool vst3)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        Vantor::Variant root;
        EXPECT_TRUE (Vantor::JSON::parse (Vantor::Testing::programTextOf (block, vst3).c_str(), root).ok);
        return root;
    }

    std::string metadataText (const Vantor::Variant& program, const char* key)
    {
        const Vantor::Variant& value = program.getObjectReference().getValue ("Metadata").getObjectReference().getValue (key);
        return value.isString() ? std::string (value.getString().toUTF8()) : std::string();
    }

    double parameterValue (const Vantor::Variant& program, const char* name)
    {
        for (const Vantor::Variant& entry : program.getObjectReference().getValue ("Parameters").getArrayReference())
            if (entry.getObjectReference().contains (name))
            {
                const Vantor::Variant& v = entry.getObjectReference().getValue (name);
                return v.isInt() ? v.getInt() : v.getDouble();
            }

        return -1.0;
    }

    /** A state of instance with the program changed by edit. */
    juce::MemoryBlock stateWith (juce::AudioPluginInstance& instance, bool vst3, const std::function<void (Vantor::Variant&)>& edit)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        Vantor::Variant program;
        EXPECT_TRUE (Vantor::JSON::parse (Vantor::Testing::programTextOf (block, vst3).c_str(), program).ok);
        edit (program);
        return Vantor::Testing::withProgramText (block, vst3, Vantor::JSON::toString (program).toUTF8());
    }

    /** A member of a JSON object, for changing it in place (the null value when it is missing). */
    Vantor::Variant& memberOf (Vantor::Variant& object, const char* name)
    {
        static Vantor::Variant missing;
        for (Vantor::NamedVariant& member : object.getObjectReference())
            if (member.name == name)
                return member.value;
        return missing = Vantor::Variant();
    }

    void setParameterIn (Vantor::Variant& program, const char* name, double value)
    {
        for (Vantor::Variant& entry : memberOf (program, "Parameters").getArrayReference())
            if (entry.getObjectReference().contains (name))
                entry.getObjectReference().setValue (name, Vantor::Variant (value));
    }

    void setMetadataIn (Vantor::Variant& program, const char* key, const Vantor::Variant& value)
    {
        memberOf (program, "Metadata").getObjectReference().setValue (key, value);
    }

    /** Runs the message loop until done says so, for two seconds at most, while the host keeps
        playing (silent blocks): the way back to the host may go through the next blocks. */
    bool runMessagesUntil (juce::AudioPluginInstance& instance, const std::function<bool()>& done)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < 200; ++i)
        {
            if (done())
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            buffer.clear();
            instance.processBlock (buffer, midi);
        }

        return done();
    }

    class CabinetLockHosted : public ::testing::TestWithParam<Case>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> instantiate()
        {
            if (manager.getNumFormats() == 0)
                manager.addDefaultFormats();

            auto instance = Vantor::Testing::loadOurs (manager, vst3(), sampleRate, blockSize);

            if (instance != nullptr)
            {
                instance->setNonRealtime (GetParam().offline);
                instance->prepareToPlay (sampleRate, blockSize);
            }

            return instance;
        }

        bool vst3() const   { return GetParam().format.isVst3; }

        /** Blocks of silence then of the guitar signal; the output of the signal's blocks. */
        std::vector<float> play (juce::AudioPluginInstance& instance, int silentBlocks, int signalBlocks)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            std::vector<float> out;

            for (int b = 0; b < silentBlocks + signalBlocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = b < silentBlocks ? 0.0f : 0.5f * Vantor::Testing::guitarSample ((b - silentBlocks) * blockSize + i, sampleRate);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }

                instance.processBlock (buffer, midi);

                if (b >= silentBlocks)
                    out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }

            return out;
        }

        static double distance (const std::vector<float>& a, const std::vector<float>& b)
        {
            double d = 0.0, e = 0.0;
            for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            {
                d += (double (a[i]) - b[i]) * (double (a[i]) - b[i]);
                e += double (b[i]) * b[i];
            }
            return std::sqrt (d / std::max (e, 1.0e-30));
        }

        juce::AudioPluginFormatManager manager;
    };
}

TEST_P (CabinetLockHosted, AutomatedAmplifierModelsMoveTheLockedCabinetsAndHostProgramAndSoundAgree)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    auto reference = instantiate();
    ASSERT_NE (reference, nullptr);

    // Both chains locked, the mixer on (each chain is played alone by its solo below).
    const auto locked = stateWith (*instance, vst3(), [] (Vantor::Variant& program)
    {
        setMetadataIn (program, "AmpCabinetALocked", Vantor::Variant (true));
        setMetadataIn (program, "AmpCabinetBLocked", Vantor::Variant (true));
        setParameterIn (program, "Mixer Mode", 1.0);
    });
    instance->setStateInformation (locked.getData(), static_cast<int> (locked.getSize()));
    play (*instance, 4, 0);

    auto& parameters = instance->getParameters();
    const float steps[] { 0.0f, 0.3333f, 0.34f, 0.5f, 1.0f };

    for (int chain = 0; chain < 2; ++chain)
    {
        const ChainKeys& keys = chains[chain];
        parameters[indexOf (chains[chain].solo)]->setValueNotifyingHost (1.0f);
        parameters[indexOf (chains[1 - chain].solo)]->setValueNotifyingHost (0.0f);

        for (const float step : steps)
        {
            SCOPED_TRACE (std::string (keys.amplifierModel) + " at " + std::to_string (step));
            const int k = std::min (static_cast<int> (3.0f * step), 2) + 1;
            const std::string expected = "Cab " + std::to_string (k);

            // The host writes the model: the next block plays the chain's new cabinet, before any
            // message has run (so also in an offline render with no message loop turning).
            parameters[indexOf (keys.amplifierModel)]->setValueNotifyingHost (step);
            const std::vector<float> heard = play (*instance, 200, 40);

            // The same program played where the cabinet was set directly (lock off), for each of
            // the three cabinets: the one the lock picked sounds like it, the others do not.
            double distances[3] {};
            for (int c = 1; c <= 3; ++c)
            {
                const auto chosen = stateWith (*instance, vst3(), [&] (Vantor::Variant& program)
                {
                    setMetadataIn (program, keys.lockKey, Vantor::Variant (false));
                    setMetadataIn (program, keys.cabinetKey, Vantor::Variant (("Cab " + std::to_string (c)).c_str()));
                    setParameterIn (program, keys.amplifierModel, step);
                    setParameterIn (program, keys.cabinetModel, 0.0);
                });
                reference->setStateInformation (chosen.getData(), static_cast<int> (chosen.getSize()));
                distances[c - 1] = distance (heard, play (*reference, 200, 40));
            }

            EXPECT_LT (distances[k - 1], 1.0e-3) << distances[0] << " " << distances[1] << " " << distances[2];
            for (int c = 1; c <= 3; ++c)
                if (c != k)
                    EXPECT_GT (distances[c - 1], 10.0 * distances[k - 1] + 1.0e-3) << c;

            // Once the plug-in's message thread has run: host, program and sound agree.
            auto* cabinetModel = parameters[indexOf (keys.cabinetModel)];
            EXPECT_TRUE (runMessagesUntil (*instance, [&]
            {
                const auto program = programOf (*instance, vst3());
                return cabinetModel->getValue() == 0.0f && metadataText (program, keys.cabinetKey) == expected
                    && parameterValue (program, keys.cabinetModel) == 0.0;
            }));
        }
    }
}

TEST_P (CabinetLockHosted, AValueWrittenToALockedCabinetModelComesBackToTheBuiltInCabinetAndTheStateKeepsIt)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    const auto locked = stateWith (*instance, vst3(), [] (Vantor::Variant& program)
    {
        setMetadataIn (program, "AmpCabinetBLocked", Vantor::Variant (true));
        setParameterIn (program, "Amp B Model", 0.5);
    });
    instance->setStateInformation (locked.getData(), static_cast<int> (locked.getSize()));

    auto& parameters = instance->getParameters();
    auto* cabinetModel = parameters[indexOf ("Cab B Model")];

    for (const float written : { 0.13f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (written);
        cabinetModel->setValueNotifyingHost (written);
        play (*instance, 2, 0);
        EXPECT_TRUE (runMessagesUntil (*instance, [&] { return cabinetModel->getValue() == 0.0f; }));
    }

    // What the host shows is what the state restores, in a new instance.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto restored = instantiate();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    runMessagesUntil (*restored, [] { return false; });

    for (const char* name : { "Cab A Model", "Cab B Model", "Amp A Model", "Amp B Model" })
        EXPECT_EQ (restored->getParameters()[indexOf (name)]->getValue(), parameters[indexOf (name)]->getValue()) << name;

    const auto before = programOf (*instance, vst3());
    const auto after = programOf (*restored, vst3());
    for (const char* key : { "InternalCabinetA", "InternalCabinetB" })
        EXPECT_EQ (metadataText (after, key), metadataText (before, key)) << key;
    EXPECT_EQ (metadataText (after, "InternalCabinetB"), "Cab 2");
}

INSTANTIATE_TEST_SUITE_P (Formats, CabinetLockHosted,
                          ::testing::Values (Case { { "VST3", true }, false }, Case { { "VST3", true }, true },
                                             Case { { "VST", false }, false }, Case { { "VST", false }, true }),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          {
                              return std::string (info.param.format.name) + (info.param.offline ? "Offline" : "Realtime");
                          });
