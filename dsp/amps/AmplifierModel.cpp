/*
 * Wraps an amplifier model between two lists of second-order filter sections, with a delay after
 * the model and a gain at the end. The first step moves the signal from the input buffer to the
 * output buffer, and each later step works in place on the output. Rate changes, resets and
 * parameter changes are passed on to the nested parts, so these stay in step with the wrapper.
 */
#include "dsp/amps/AmplifierModel.h"

#include <cstring>

namespace Vantor
{
    // Filter history counts as well as design, so two sections with equal coefficients differ once
    // they have processed different signals. The comparison is exact, and a NaN in a compared
    // floating-point field makes a section unequal even to itself.
    bool operator== (const VicanekFilter<double>& a, const VicanekFilter<double>& b) noexcept
    {
        return a.sampleRate == b.sampleRate && a.frequency == b.frequency && a.q == b.q && a.gain == b.gain
            && a.outputGain == b.outputGain && a.mix == b.mix && a.a1 == b.a1 && a.a2 == b.a2 && a.b0 == b.b0
            && a.b1 == b.b1 && a.b2 == b.b2 && a.type == b.type && a.variant == b.variant
            && a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2;
    }

    namespace
    {
        // The other methods dereference both section pointers without a check; replacing null by
        // an empty array here is what allows that.
        std::unique_ptr<AmplifierModel::Sections> orEmpty (std::unique_ptr<AmplifierModel::Sections> sections)
        {
            return sections != nullptr ? std::move (sections) : std::make_unique<AmplifierModel::Sections>();
        }
    }

    // The model must not be null. The base class is initialised before the members, so the name
    // and parameter count are read from modelToWrap before the move empties it.
    AmplifierModel::AmplifierModel (std::unique_ptr<Model> modelToWrap, std::unique_ptr<Sections> pre,
                                    std::unique_ptr<Sections> post, double gain, float sampleRate)
        : ProgrammableSpecializedAudioProcessor<double> (modelToWrap->getName(), modelToWrap->getNumParameters(), 1, 1, sampleRate),
          model (std::move (modelToWrap)),
          preFilters (orEmpty (std::move (pre))),
          postFilters (orEmpty (std::move (post))),
          latencyDelay (sampleRate),
          outputGain (gain)
    {
        // The same face as the model, so that the wrapper's values read as the model's.
        for (int32 i = 0; i < model->getNumParameters(); ++i)
            insertParameter (i, model->getParameterDefinition (i).name, model->getParameterDefault (i), model->getParameterRange (i));
    }

    AmplifierModel::~AmplifierModel() = default;

    void AmplifierModel::prepare (float fs)
    {
        model->setSampleRate (fs);

        for (Sections* sections : { preFilters.get(), postFilters.get() })
        {
            for (auto& section : *sections)
            {
                // design() takes no rate argument, so the section's own rate has to be stored
                // first.
                section.sampleRate = fs;
                section.design();
            }
        }

        latencyDelay.setSampleRate (fs);
    }

    void AmplifierModel::onReset()
    {
        model->reset();

        for (auto& section : *preFilters)
            section.reset();

        for (auto& section : *postFilters)
            section.reset();

        latencyDelay.reset();
    }

    void AmplifierModel::runSections (Sections& sections, const double* in, double* out, int32 n) noexcept
    {
        if (sections.size() == 0)
        {
            // The buffers may overlap, hence memmove; when they are the same buffer the samples
            // are already in place.
            if (in != out)
                std::memmove (out, in, sizeof (double) * size_t (n));

            return;
        }

        sections[0].processBlock (in, out, n);

        // The first section has already filled out, so the rest read and write it, each taking the
        // result of the one before.
        for (int32 k = 1; k < sections.size(); ++k)
            sections[k].processBlock (out, out, n);
    }

    void AmplifierModel::doProcessMonoToMono (const double* in, double* out, int32 n)
    {
        if (n <= 0)
            return;

        // This is the one read of in. It fills out even when there are no pre-filters, so the
        // model can run in place.
        runSections (*preFilters, in, out, n);
        model->processMonoToMono (out, out, n);

        for (int32 i = 0; i < n; ++i)
            out[i] = latencyDelay.processSample (out[i]);

        runSections (*postFilters, out, out, n);

        for (int32 i = 0; i < n; ++i)
            out[i] = out[i] * outputGain;
    }

    void AmplifierModel::parameterChanged (int32 index, float value)
    {
        model->setParameter (index, value);
    }
}
