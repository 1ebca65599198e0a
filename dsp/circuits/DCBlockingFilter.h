#pragma once

namespace Vantor
{
    /** The discrete RC high-pass that removes a table-driven stage's operating-point level:
        y = a (x - x' + y') with a = RC / (RC + 1/fs), RC = 1 / (2 pi fc).

        It keeps a stored initial state beside the working one. A stage primes it with
        setState (operating-point voltage, 0, true), so that the operating point itself passes as
        0 from the first sample on (no thump at start), and returns to exactly that state on
        reset. A plain value type: no allocation, nothing shared. */
    struct DCBlockingFilter
    {
        DCBlockingFilter (double cutoffHz, double sampleRateHz) noexcept
            : cutoffFrequency (cutoffHz), sampleRate (sampleRateHz)
        {
            updateCoefficient();
        }

        /** Keeps the cut-off and the state. */
        void setSampleRate (double fs) noexcept
        {
            sampleRate = fs;
            updateCoefficient();
        }

        /** Keeps the sample rate and the state. */
        void setCutoff (double fc) noexcept
        {
            cutoffFrequency = fc;
            updateCoefficient();
        }

        void setState (double input, double output, bool store) noexcept
        {
            lastInput = input;
            lastOutput = output;

            if (store)
                storeState();
        }

        void storeState() noexcept
        {
            storedInput = lastInput;
            storedOutput = lastOutput;
        }

        void resetToStoredState() noexcept
        {
            lastInput = storedInput;
            lastOutput = storedOutput;
        }

        double processSample (double x) noexcept
        {
            const double y = poleCoefficient * (x - lastInput + lastOutput);
            lastOutput = y;
            lastInput = x;
            return y;
        }

        double poleCoefficient = 0.0;
        double cutoffFrequency;
        double sampleRate;
        double lastInput = 0.0, lastOutput = 0.0;
        double storedInput = 0.0, storedOutput = 0.0;

    private:
        void updateCoefficient() noexcept
        {
            const double k = (1.0 / (cutoffFrequency * 6.283185307179586)) * sampleRate;
            poleCoefficient = k / (1.0 + k);
        }
    };
}
