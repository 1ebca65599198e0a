#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The GNU OpenMP runtime (a dependency of the system resampler library) allocates when it is
    // loaded and does not free at unload, so every plug-in library that brings it in and is
    // unloaded again would show as a leak. Keep it loaded for the whole run, as a host
    // process that has loaded it once does in practice.
    dlopen ("libgomp.so.1", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);

    // JUCE's hosting classes want a message thread: this one, for the whole run.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
