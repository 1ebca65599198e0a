/*
 * Checks that toJuceString gives empty text for null and empty strings and decodes UTF-8 into code
 * points, so nine bytes become six characters.
 */
#include "framework/core/String.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

using Vantor::String;

TEST (StringJuce, HandsUtf8TextToJuce)
{
    EXPECT_TRUE (String().toJuceString().isEmpty());
    EXPECT_TRUE (String ("").toJuceString().isEmpty());

    const auto text = String ("Caf\xc3\xa9 \xe2\x82\xac").toJuceString();
    EXPECT_EQ (text.length(), 6);
    EXPECT_EQ (text[3], static_cast<juce::juce_wchar> (0xe9));
    EXPECT_EQ (text[5], static_cast<juce::juce_wchar> (0x20ac));
}
