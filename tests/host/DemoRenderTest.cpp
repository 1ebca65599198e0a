// The demo renderer (demo/DemoHost.cpp, run by scripts/demo.sh) writes a WAV file that plays: read
// back by the framework's own reader, it has the rate, channels and length asked for, holds only
// finite samples and sounds all the way through.

#include "framework/core/AudioFile.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST (DemoRender, WritesAPlayableWavOfTheLengthAsked)
{
    const juce::File output = juce::File (VantorTest::SpecialFolderRoot::path()).getChildFile ("demo/out.wav");
    constexpr int seconds = 3;

    juce::ChildProcess demo;
    ASSERT_TRUE (demo.start (juce::StringArray { VANTOR_DEMO_HOST, output.getFullPathName(), juce::String (seconds) }));
    const juce::String printed = demo.readAllProcessOutput();
    ASSERT_TRUE (demo.waitForProcessToFinish (120000));
    ASSERT_EQ (demo.getExitCode(), 0u) << printed;
    EXPECT_TRUE (printed.contains (output.getFullPathName())) << printed;

    Vantor::AudioFile wav;
    ASSERT_EQ (wav.load (output.getFullPathName().toRawUTF8(), 0, 0, false), 0);
    EXPECT_EQ (wav.getSampleRate(), 48000u);
    EXPECT_EQ (wav.getBitsPerSample(), 24);
    ASSERT_EQ (wav.getNumChannels(), 2);
    ASSERT_EQ (wav.getNumFrames(), 48000u * seconds);

    // Every half second (a new pluck) must be heard on both channels: not silent, not stuck at the
    // start only.
    constexpr Vantor::uint32 segment = 24000;
    for (Vantor::uint32 channel = 0; channel < 2; ++channel)
    {
        const float* samples = wav.getChannelData (channel, true);
        ASSERT_NE (samples, nullptr);
        for (Vantor::uint32 start = 0; start < wav.getNumFrames(); start += segment)
        {
            float peak = 0.0f;
            for (Vantor::uint32 i = start; i < start + segment; ++i)
            {
                ASSERT_TRUE (std::isfinite (samples[i])) << "channel " << channel << ", frame " << i;
                peak = std::max (peak, std::abs (samples[i]));
            }
            EXPECT_GT (peak, 1.0e-3f) << "channel " << channel << ", from frame " << start;
        }
        wav.getChannelData (channel, false);
    }
}
