// What the editor costs the message thread, headless on a processor with the production artwork:
// the 30 Hz tick with nothing changed on every page of both views, the tick while a knob moves
// (a host parameter changes before every tick), and one full repaint of the editor at 975 x 600.
// The idle refresh is meant to stay under 1 % of one core, that is under 333 us a tick; every
// benchmark reports its share of one core at 30 ticks a second as "core%@30Hz".

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/AmpPanelControls.h"
#include "ThreadCpuTime.h"
#include "support/EditorTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
    using Editor = QVLZantheraKVAudioProcessorEditor;

    constexpr int mixerViewParameter = Vantor::hostParameterIndex ("Mixer Mode");
    constexpr double ticksPerSecond = 30.0;

    /** The editor on a processor, on the first factory program, for the whole run. */
    struct Rig
    {
        QVLZantheraKVAudioProcessor processor;
        Editor editor { processor };

        /** Shows the page and lets two ticks settle it, as the screenshots do. */
        void show (bool mixer, int mode)
        {
            setHost (mixerViewParameter, mixer ? 1.0f : 0.0f);
            setHost (Vantor::AmpPanelControls::ampAModelIndex, 1.0f / 6.0f);    // the first amplifier
            editor.setViewMode (mode);
            editor.timerCallback();
            editor.timerCallback();
        }

        void setHost (int index, float value) { processor.getParameters()[index]->setValueNotifyingHost (value); }
    };

    std::unique_ptr<Rig> rig;

    /** Runs the work once per iteration and reports the share of one core, in percent, that it
        takes when done 30 times a second (this thread's processor time). */
    template <typename Work>
    void measure (benchmark::State& state, Work&& work)
    {
        const double start = Vantor::Bench::threadCpuSeconds();

        for (auto _ : state)
            work();

        const double perRun = (Vantor::Bench::threadCpuSeconds() - start) / static_cast<double> (state.iterations());
        state.counters["core%@30Hz"] = 100.0 * ticksPerSecond * perRun;
    }

    void EditorIdleTick (benchmark::State& state, bool mixer, int mode)
    {
        rig->show (mixer, mode);

        measure (state, [] { rig->editor.timerCallback(); });
    }

    /** The first amplifier's gain on chain A moves between two values, one step before each tick. */
    void EditorTickWhileKnobMoves (benchmark::State& state)
    {
        rig->show (false, Editor::ampAMode);
        const auto gain = std::find_if (Vantor::AmpPanelControls::amp1.begin(), Vantor::AmpPanelControls::amp1.end(),
                                        [] (const auto& control) { return std::string (control.name) == "Gain"; });
        bool up = false;

        measure (state, [&]
        {
            rig->setHost (gain->hostA, (up = ! up) ? 0.75f : 0.25f);
            rig->editor.timerCallback();
        });
    }

    /** Every component of the editor painted into an image made once. */
    void EditorFullRepaint (benchmark::State& state, bool mixer, int mode)
    {
        rig->show (mixer, mode);
        juce::Image picture (juce::Image::ARGB, Editor::width, Editor::height, true);

        measure (state, [&]
        {
            juce::Graphics g (picture);
            rig->editor.paintEntireComponent (g, true);
        });
    }

    struct Page
    {
        const char* name;
        bool mixer;
        int mode;
    };

    constexpr Page pages[] {
        { "normal/pedals", false, Editor::pedalsMode },   { "normal/ampA", false, Editor::ampAMode },
        { "normal/cabinetA", false, Editor::cabinetAMode }, { "normal/effects", false, Editor::effectsMode },
        { "mixer/pedals", true, Editor::pedalsMode },     { "mixer/ampA", true, Editor::ampAMode },
        { "mixer/cabinetA", true, Editor::cabinetAMode }, { "mixer/ampB", true, Editor::ampBMode },
        { "mixer/cabinetB", true, Editor::cabinetBMode }, { "mixer/effects", true, Editor::effectsMode },
    };

    void registerBenchmarks()
    {
        for (const auto& page : pages)
            benchmark::RegisterBenchmark ((std::string ("EditorIdleTick/") + page.name).c_str(), EditorIdleTick, page.mixer, page.mode)
                ->Unit (benchmark::kMicrosecond);

        benchmark::RegisterBenchmark ("EditorTickWhileKnobMoves/normal/ampA", EditorTickWhileKnobMoves)->Unit (benchmark::kMicrosecond);

        for (const auto& page : pages)
            benchmark::RegisterBenchmark ((std::string ("EditorFullRepaint/") + page.name).c_str(), EditorFullRepaint, page.mixer, page.mode)
                ->Unit (benchmark::kMillisecond);
    }
}

int main (int argc, char** argv)
{
    // The editor tests' environment: special folders under a fresh temporary root, the production
    // archive installed where the loader reads it, JUCE's GUI set up with a stand-in display.
    Vantor::Testing::EditorTestEnvironment environment (VANTOR_PRODUCTION_ARCHIVE);
    environment.SetUp();

    if (! Vantor::PluginResourceLoader::getImage ("Background.png").isValid())
        return 1;

    rig = std::make_unique<Rig>();
    registerBenchmarks();

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    rig.reset();
    environment.TearDown();
    return 0;
}
