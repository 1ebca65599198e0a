#pragma once

#include "plugin/presets/PresetLibrary.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "tests/framework/core/SpecialFolderRoot.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <ostream>

/** Readable failures: the outcome and the message. */
inline void PrintTo (const PresetCommandResult& result, std::ostream* out)
{
    const char* const names[] = { "changed", "unchanged", "refused", "failed" };
    *out << names[static_cast<int> (result.outcome)] << " \"" << result.message << "\"";
}

namespace PresetsTesting
{
    /** A banks folder inside a scratch folder of its own, removed afterwards, a processor and a
        preset library on both; "outside.txt" beside the banks folder is a sentinel no command may
        touch. */
    class ScratchBanksFolder : public ::testing::Test
    {
    protected:
        const juce::ScopedJuceInitialiser_GUI gui;
        const juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("bank-commands-" + juce::Uuid().toString());
        const juce::File banksJuce = scratch.getChildFile ("Banks");
        const Vantor::File banksFolder { Vantor::String (banksJuce.getFullPathName().toRawUTF8()) };
        const juce::File sentinel = scratch.getChildFile ("outside.txt");
        QVLZantheraKVAudioProcessor processor;
        PresetLibrary library { processor, banksFolder };

        void SetUp() override
        {
            ASSERT_TRUE (scratch.createDirectory());
            ASSERT_TRUE (sentinel.replaceWithText ("keep"));
        }

        void TearDown() override { scratch.deleteRecursively(); }

        juce::File bankFile (const juce::String& name) const { return banksJuce.getChildFile (name + ".bank"); }

        /** Puts a folder holding a file where the bank's file belongs: it exists, but cannot be
            deleted (a folder that is not empty) nor read as a bank. */
        void makeUndeletable (const juce::String& bankName) const
        {
            ASSERT_TRUE (bankFile (bankName).deleteRecursively());
            ASSERT_TRUE (bankFile (bankName).createDirectory());
            ASSERT_TRUE (bankFile (bankName).getChildFile ("pinned").replaceWithText ("pinned"));
        }

        /** The names of the entries of the banks folder, sorted. */
        juce::StringArray bankFolderEntries() const
        {
            juce::StringArray names;
            for (const auto& entry : juce::RangedDirectoryIterator (banksJuce, false, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getFileName());
            names.sort (false);
            return names;
        }
    };
}
