#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vantor
{
    /** What the editor shows where its pages would be when the resource archive cannot be read:
        one message saying what is missing, where it was looked for and how to install it, on a
        plain panel, in place of an unpainted area. The processor plays on without the archive;
        only the pictures are missing. */
    class MissingArtworkNotice : public juce::Component
    {
    public:
        MissingArtworkNotice();
        ~MissingArtworkNotice() override;

        /** Whether the editor's archive gave no background, so the pages would show nothing. */
        static bool isArtworkMissing();

        /** The message: the archive's file name, the data folders searched (the home folder
            written as "~"), and the install command. */
        static juce::String describeMissingArtwork();

        const juce::String& getText() const noexcept { return text; }

        void paint (juce::Graphics& g) override;

    private:
        juce::String text;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MissingArtworkNotice)
    };
}
