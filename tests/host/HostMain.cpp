#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE's hosting classes want a message thread: this one, for the whole run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
