/*
 * Lets editor tests run against the real processor with a full parameter list and, on request, a
 * mono output. The processor adds whatever parameters its base class leaves out, so a test can
 * reach each one by host index. The recorder listens to one of those parameters and turns its
 * callbacks into a list of strings that a test can compare as a whole.
 */
#pragma once

#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace EditorTesting
{
    constexpr int numHostParameters = static_cast<int> (Vantor::hostParameters.size());
    constexpr int mixerModeParameter = Vantor::hostParameterIndex ("Mixer Mode");
    constexpr int routingParameter = Vantor::hostParameterIndex ("Routing");

    /** The plug-in's processor with all 131 host parameters (0 to 1 in steps of 0.001), those it
        does not publish itself added here, and optionally a mono output. */
    class EditorTestProcessor : public QVLZantheraKVAudioProcessor
    {
    public:
        explicit EditorTestProcessor (bool monoOutput = false) : allowMonoOutput (monoOutput)
        {
            /* Starts at the number already published, so those keep their indices and an added
               one's ID matches its position: with 3 published, the first added is "p3" at index 3. */
            for (int index = getParameters().size(); index < numHostParameters; ++index)
                addParameter (new juce::AudioParameterFloat (juce::ParameterID ("p" + juce::String (index), 1), "Parameter " + juce::String (index),
                                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.0f));

            /* The request passes through isBusesLayoutSupported, so allowMonoOutput must be set by
               now; the initialiser list has done that. */
            if (monoOutput)
            {
                BusesLayout layout;
                layout.inputBuses.add (juce::AudioChannelSet::mono());
                layout.outputBuses.add (juce::AudioChannelSet::mono());
                setBusesLayout (layout);
            }
        }

        bool isBusesLayoutSupported (const BusesLayout& layouts) const override
        {
            /* Looks at the main output alone; the input may have any layout. */
            if (allowMonoOutput)
                return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::mono();

            return QVLZantheraKVAudioProcessor::isBusesLayoutSupported (layouts);
        }

        juce::AudioProcessorParameter& hostParameter (int index) { return *getParameters()[index]; }

    private:
        bool allowMonoOutput;
    };

    /** Records value changes and gesture starts and ends of one parameter, in order. */
    class GestureRecorder : public juce::AudioProcessorParameter::Listener
    {
    public:
        /* The parameter must outlive the recorder, whose destructor still calls it. */
        explicit GestureRecorder (juce::AudioProcessorParameter& watched) : parameter (watched) { parameter.addListener (this); }
        ~GestureRecorder() override { parameter.removeListener (this); }

        /* Three decimals keep the text predictable: 0.75 becomes "value 0.750". */
        void parameterValueChanged (int, float value) override         { events.push_back ("value " + juce::String (value, 3)); }
        void parameterGestureChanged (int, bool starting) override     { events.push_back (starting ? "begin" : "end"); }

        std::vector<juce::String> events;

    private:
        juce::AudioProcessorParameter& parameter;
    };
}
