#pragma once

#include "framework/core/File.h"
#include "framework/core/String.h"
#include "plugin/editor/DialogService.h"

#include <juce_core/juce_core.h>

/** Names, messages and error dialogs shared by the editor's commands that write bank files. */
namespace FileCommandTexts
{
    inline Vantor::String toVantor (const juce::String& text) { return Vantor::String (text.toRawUTF8()); }

    /** A failure the user can mend in the banks folder: what went wrong, then the folder's path. */
    inline juce::String folderProblem (const char* what, const Vantor::File& banksFolder)
    {
        return juce::String (what) + "\nPlease check your user permissions for the bank folder:\n\n"
             + banksFolder.getFullPathName().toJuceString();
    }

    /** A refused input: "OK" with the Return key. */
    inline DialogDescription inputError (const juce::String& message)  { return DialogDescription::error ("Error", message); }

    /** A file that could not be read or written: "OK" with result 0 and no key. */
    inline DialogDescription fileError (const juce::String& message)   { return DialogDescription::error ("Error", message, 0, false); }
}
