// The VST2 library's effect record and identity requests, read the way a VST2 host reads them:
// through the library's entry point and fst's declarations of the VST2 interface.

#include "PluginBinaries.h"

#include "framework/model/PluginProperties.h"

#include "pluginterfaces/vst2.x/aeffectx.h"

#include <gtest/gtest.h>

#include <string>

// The records both sides write into have the VST2 layout, as JUCE assumes it (the build patches
// fst's shorter declarations).
static_assert (sizeof (VstPinProperties) == 128);
// Eight bytes for the type and channel count, then eight speaker records, with no padding between.
static_assert (sizeof (VstSpeakerArrangement) == 8 + 8 * sizeof (VstSpeakerProperties));

namespace
{
    using Vantor::Testing::LoadedLibrary;
    using Vantor::Testing::PluginBinaries;

    using EntryPoint = AEffect* (*) (audioMasterCallback);

    // The plug-in may call this while its entry point is still running. By VST2 convention an
    // entry point gives up when the host reports version 0, so that request gets a real answer;
    // other requests get 0, meaning unsupported.
    VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void* const, float)
    {
        return opcode == audioMasterVersion ? kVstVersion : 0;
    }

    // The buffer starts zeroed, so a request that writes nothing yields an empty string instead of
    // leftover stack contents. The return copies the text before the buffer goes out of scope.
    std::string requestText (AEffect* effect, int opcode)
    {
        char text[256] = {};
        effect->dispatcher (effect, opcode, 0, 0, text, 0.0f);
        return text;
    }

    // Gives each test an effect of its own, created and opened in SetUp and closed in TearDown.
    class Vst2Record : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (library.isOpen()) << library.getError();
            const auto entry = library.find<EntryPoint> ("VSTPluginMain");
            ASSERT_NE (entry, nullptr);
            // The entry point creates the effect; effOpen follows as the first request, before a
            // test asks anything else.
            effect = entry (hostCallback);
            ASSERT_NE (effect, nullptr);
            effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
        }

        void TearDown() override
        {
            // TearDown also runs after a fatal failure in SetUp, when there may be no effect. The
            // plug-in disposes of the effect on effClose, so the pointer must not be used
            // afterwards. The library member is destroyed only after this returns.
            if (effect != nullptr)
                effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
        }

        LoadedLibrary library { PluginBinaries::vst2Library };
        AEffect* effect = nullptr;
    };
}

// Reads the record's fields directly, without a request, and compares the identity with fixed
// values as well as with PluginProperties.
TEST_F (Vst2Record, HoldsThePluginsIdentity)
{
    const Vantor::PluginProperties& properties = Vantor::PluginProperties::getInstance();

    EXPECT_EQ (effect->magic, kEffectMagic);
    EXPECT_EQ (effect->uniqueID, Vantor::PluginProperties::fourCharacterCode ('Q', 'V', 'K', 'V'));
    EXPECT_EQ (effect->uniqueID, properties.getCode());
    // Version 1.5.0 packed one byte per part: 1 * 65536 + 5 * 256 + 0 = 66816.
    EXPECT_EQ (effect->version, 66816);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->numInputs, properties.getNumInputs());
    EXPECT_EQ (effect->numOutputs, properties.getNumOutputs());
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_NE (effect->processReplacing, nullptr);

    struct Flag { VstIntPtr bit; bool set; const char* name; };
    const Flag flags[] {
        { effFlagsHasEditor, true, "editor" },
        { effFlagsCanReplacing, true, "32-bit replacing" },
        { effFlagsProgramChunks, true, "program chunks" },
        { effFlagsNoSoundInStop, true, "no sound in stop" },
        { effFlagsCanDoubleReplacing, false, "64-bit replacing" },
        { effFlagsIsSynth, false, "instrument" },
    };
    // Flags expected to be clear are listed too, so a bit that is set by mistake fails. Bits not
    // in the table are not checked.
    for (const Flag& flag : flags)
        EXPECT_EQ ((effect->flags & flag.bit) != 0, flag.set) << flag.name;
}

TEST_F (Vst2Record, AnswersTheIdentityRequests)
{
    const Vantor::PluginProperties& properties = Vantor::PluginProperties::getInstance();

    // The VST2 version is given in thousands: 2400 stands for 2.4.
    EXPECT_EQ (effect->dispatcher (effect, effGetVstVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ (effect->dispatcher (effect, effGetPlugCategory, 0, 0, nullptr, 0.0f), kPlugCategEffect);
    // Packed the same way as the version field of the effect record.
    EXPECT_EQ (effect->dispatcher (effect, effGetVendorVersion, 0, 0, nullptr, 0.0f), 66816);

    EXPECT_EQ (requestText (effect, effGetEffectName), "QVL Zanthera - Brennick Solvane");
    EXPECT_EQ (requestText (effect, effGetProductString), "QVL Zanthera - Brennick Solvane");
    EXPECT_EQ (requestText (effect, effGetVendorString), "Quorvel");
    EXPECT_EQ (requestText (effect, effGetEffectName), properties.getName().toUTF8());
    EXPECT_EQ (requestText (effect, effGetVendorString), properties.getVendor().toUTF8());
}

TEST_F (Vst2Record, TakesStereoOrMonoInWithStereoOutOnly)
{
    // Arrangements as a host fills them: type, channel count, one speaker record per channel.
    const auto arrangement = [] (int type, int numChannels)
    {
        // Zeroed, so fields and speaker records not filled below hold 0. The record has room for
        // eight speakers, which numChannels must not exceed; with 0 channels the loop does
        // nothing.
        VstSpeakerArrangement result {};
        result.type = type;
        result.numChannels = numChannels;
        for (int i = 0; i < numChannels; ++i)
            result.speakers[i].type = numChannels == 1 ? kSpeakerM : (i == 0 ? kSpeakerL : kSpeakerR);
        return result;
    };

    struct Case { int inType, inChannels, outType, outChannels; bool accepted; const char* what; };
    const Case cases[] {
        { kSpeakerArrStereo, 2, kSpeakerArrStereo, 2, true, "2 -> 2" },
        { kSpeakerArrMono, 1, kSpeakerArrStereo, 2, true, "1 -> 2" },
        { kSpeakerArrMono, 1, kSpeakerArrMono, 1, false, "1 -> 1" },
        { kSpeakerArrStereo, 2, kSpeakerArrMono, 1, false, "2 -> 1" },
        { kSpeakerArrEmpty, 0, kSpeakerArrStereo, 2, false, "0 -> 2" },
    };

    // The requests go to the same effect one after another, so a refusal is tested after earlier
    // arrangements have been accepted.
    for (const Case& c : cases)
    {
        VstSpeakerArrangement input = arrangement (c.inType, c.inChannels);
        VstSpeakerArrangement output = arrangement (c.outType, c.outChannels);
        // The request carries two addresses: the input arrangement travels as an integer in the
        // value argument, which VstIntPtr is wide enough to hold, and the output arrangement in
        // the pointer argument.
        const VstIntPtr answer = effect->dispatcher (effect, effSetSpeakerArrangement, 0,
                                                     reinterpret_cast<VstIntPtr> (&input), &output, 0.0f);
        // Only zero or non-zero counts as the answer, so the test does not depend on a particular
        // value for acceptance.
        EXPECT_EQ (answer != 0, c.accepted) << c.what;
    }
}
