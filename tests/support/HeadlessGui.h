#pragma once

// JUCE's GUI classes in a test executable without a display: components, snapshots, timers and
// the message loop work; windows on the desktop (peers) cannot be made.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Vantor::Testing
{
    /** Sets up JUCE's GUI classes once per test executable. */
    class HeadlessGuiEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override    { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { gui.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    };

    /** Runs the message loop for a moment, so that asynchronous work gets done. */
    inline void runMessageLoop (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Paints through the component's own paint routine (and its children) into an image. */
    inline juce::Image snapshot (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    /** A transparent ARGB image of that size, with something drawn into it. */
    template <typename Draw>
    juce::Image drawInto (int width, int height, Draw&& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            draw (g);
        }
        return image;
    }

    /** Largest alpha of any pixel of the area. */
    inline juce::uint8 maximumAlpha (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::uint8 result = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                result = juce::jmax (result, image.getPixelAt (x, y).getAlpha());
        return result;
    }
}
