// vantor_demo_host <output.wav> [seconds]: plays a plucked-string riff of our own through the VST3
// plug-in of this build tree, on the program a fresh instance starts on, and writes what comes out
// as a 48 kHz, 24-bit stereo WAV file. Headless: JUCE's hosting classes, no display, no audio device.
//
// Unless VANTOR_SPECIAL_FOLDER_ROOT is set already, the plug-in's special folders are moved under a
// temporary directory for the run, so the user's own banks neither change the sound nor get touched.

#include "tests/host/GuitarSignal.h"
#include "tests/host/HostStateBlocks.h"
#include "tests/host/PluginLoading.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The six open strings, low to high, then the top three again, a pluck every half second.
    constexpr double riff[] { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 196.0, 246.94, 329.63 };
    constexpr double pluckSeconds = 0.5;

    float riffSample (juce::int64 n)
    {
        const double t = static_cast<double> (n) / sampleRate;
        const auto pluck = static_cast<size_t> (t / pluckSeconds);
        return Vantor::Testing::pluckedString (t - static_cast<double> (pluck) * pluckSeconds,
                                               riff[pluck % std::size (riff)]);
    }

    /** The name of the instance's current program, the first "Name" of its state's JSON text. */
    juce::String programNameOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        const juce::String text (Vantor::Testing::programTextOf (state, true));
        return text.fromFirstOccurrenceOf ("\"Name\" : \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    }

    int render (const juce::File& output, double seconds)
    {
        juce::AudioPluginFormatManager manager;
        manager.addDefaultFormats();
        auto instance = Vantor::Testing::loadPlugin (manager, "VST3", Vantor::Testing::vst3BundleOf (VANTOR_VST3_LIBRARY),
                                                     sampleRate, blockSize);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "vantor_demo_host: cannot load %s\n", VANTOR_VST3_LIBRARY);
            return 1;
        }

        output.getParentDirectory().createDirectory();
        output.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer;
        if (auto stream = output.createOutputStream())
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.release(), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            std::fprintf (stderr, "vantor_demo_host: cannot write %s\n", output.getFullPathName().toRawUTF8());
            return 1;
        }

        instance->prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto total = static_cast<juce::int64> (seconds * sampleRate);

        for (juce::int64 position = 0; position < total; position += blockSize)
        {
            const int n = static_cast<int> (std::min<juce::int64> (blockSize, total - position));
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, riffSample (position + i));
            buffer.copyFrom (1, 0, buffer, 0, 0, n);

            instance->processBlock (buffer, midi);
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            {
                std::fprintf (stderr, "vantor_demo_host: writing %s failed\n", output.getFullPathName().toRawUTF8());
                return 1;
            }
        }

        instance->releaseResources();
        std::printf ("%.1f s through \"%s\" into %s\n", seconds, programNameOf (*instance).toRawUTF8(),
                     output.getFullPathName().toRawUTF8());
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: vantor_demo_host <output.wav> [seconds]\n");
        return 2;
    }

    const double seconds = argc == 3 ? juce::String (argv[2]).getDoubleValue() : 6.0;
    if (! (seconds > 0.0 && seconds <= 600.0))
    {
        std::fprintf (stderr, "vantor_demo_host: seconds must lie in (0, 600]\n");
        return 2;
    }

    // The system resampler library's OpenMP runtime does not free what it allocated when unloaded
    // with the plug-in; keep it loaded for the whole run, as any host that loaded it once does.
    dlopen ("libgomp.so.1", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);

    juce::File folderRoot;
    if (getenv ("VANTOR_SPECIAL_FOLDER_ROOT") == nullptr)
    {
        folderRoot = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantor-demo-", {}, false);
        folderRoot.createDirectory();
        setenv ("VANTOR_SPECIAL_FOLDER_ROOT", folderRoot.getFullPathName().toRawUTF8(), 1);
    }

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = render (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), seconds);
    }

    if (folderRoot != juce::File())
        folderRoot.deleteRecursively();
    return result;
}
