/*
 * Converts the framework's String to a juce::String through its UTF-8 bytes, null becoming empty.
 */
#include "framework/core/String.h"

#include <juce_core/juce_core.h>

namespace Vantor
{
    juce::String String::toJuceString() const
    {
        if (isNull())
            return {};

        return juce::String::fromUTF8 (toUTF8(), static_cast<int> (getNumBytes (false)));
    }
}
