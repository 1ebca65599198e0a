#pragma once

#include "dsp/filters/VicanekFilter.h"
#include "dsp/processing/ConcurrentObject.h"

namespace Vantor
{
    /** A high-pass and a low-pass design made on the control thread and handed to the audio
        thread whole: the audio thread never runs a section whose five coefficients come from two
        different designs. The audio side owns four sections with their states: high-pass left,
        high-pass right, low-pass left, low-pass right. */
    class FilterDesignHandOver
    {
    public:
        using Section = VicanekFilter<double>;

        enum SectionIndex { highPassLeft = 0, highPassRight = 1, lowPassLeft = 2, lowPassRight = 3 };

        /** Both designs at Q 1/sqrt 2 (single precision), unit gains and mix, at fs. */
        explicit FilterDesignHandOver (float fs)
            : designs (Coefficients {})
        {
            for (auto* design : { &highPass, &lowPass })
            {
                design->sampleRate = fs;
                design->q = 0.707106769f;
                design->gain = 1.0f;
                design->outputGain = 1.0f;
                design->mix = 1.0f;
            }

            highPass.type = Section::highPass;
            lowPass.type = Section::lowPass;
        }

        //==============================================================================
        // Control thread: set the fields of a design, then publish.

        Section& getHighPassDesign() noexcept               { return highPass; }
        Section& getLowPassDesign() noexcept                { return lowPass; }
        const Section& getHighPassDesign() const noexcept   { return highPass; }
        const Section& getLowPassDesign() const noexcept    { return lowPass; }

        void setSampleRate (float fs) noexcept
        {
            highPass.sampleRate = fs;
            lowPass.sampleRate = fs;
        }

        /** Designs both and hands them over. */
        void publish()
        {
            highPass.design();
            lowPass.design();

            Coefficients& spare = designs.getSpare();
            spare.highPass = Five::of (highPass);
            spare.lowPass = Five::of (lowPass);
            designs.set (spare);
        }

        //==============================================================================
        // Audio thread.

        /** Installs the newest designs into the sections; their states stay. */
        void take() noexcept
        {
            if (! designs.update())
                return;

            const Coefficients& taken = designs.get();
            taken.highPass.installInto (sections[highPassLeft]);
            taken.highPass.installInto (sections[highPassRight]);
            taken.lowPass.installInto (sections[lowPassLeft]);
            taken.lowPass.installInto (sections[lowPassRight]);
        }

        void resetStates() noexcept
        {
            for (auto& section : sections)
                section.reset();
        }

        Section& operator[] (int index) noexcept               { return sections[index]; }
        const Section& operator[] (int index) const noexcept   { return sections[index]; }

    private:
        struct Five
        {
            double a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;

            static Five of (const Section& s) noexcept      { return { s.a1, s.a2, s.b0, s.b1, s.b2 }; }

            void installInto (Section& s) const noexcept
            {
                s.a1 = a1;
                s.a2 = a2;
                s.b0 = b0;
                s.b1 = b1;
                s.b2 = b2;
            }
        };

        struct Coefficients
        {
            Five highPass, lowPass;
        };

        Section highPass, lowPass;
        ConcurrentObject<Coefficients> designs;
        Section sections[4];
    };
}
