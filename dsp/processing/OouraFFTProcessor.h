#pragma once

#include "dsp/processing/BaseFFTProcessor.h"
#include "dsp/processing/RealFFT.h"

namespace Vantor
{
    /** The framework's real FFT (layouts and scaling in BaseFFTProcessor). The packed layout is the
        order of Ooura's rdft with the Nyquist value moved from position 1 to position n, which the
        name recalls; the transform itself is RealFFT, in the precision of the samples: float
        transforms run in single precision, double ones in double.

        setSize allocates; the transforms allocate nothing. Each transform uses the object's work
        buffers, so one object serves one thread at a time. */
    class OouraFFTProcessor final : public BaseFFTProcessor
    {
    public:
        OouraFFTProcessor() = default;
        explicit OouraFFTProcessor (int32 n)            { setSize (n); }

        /** n a power of two of at least 4; the tables are built at once. The current size keeps them. */
        void setSize (int32 n) override;

        int32 getSize() const noexcept                  { return size; }

        /** 2/n: the factor that turns the half-spectrum sum into the inverse. */
        float getScale() const noexcept                 { return scale; }

        void forward (const double* in, double* re, double* im) override         { doubleFFT.forward (in, re, im); }
        void forward (const double* in, double* packed) override                 { doubleFFT.forwardPacked (in, packed); }
        void forwardInPlace (double* buffer) override                            { doubleFFT.forwardPacked (buffer, buffer); }

        void forward (const float* in, float* re, float* im) override            { floatFFT.forward (in, re, im); }
        void forward (const float* in, float* packed) override                   { floatFFT.forwardPacked (in, packed); }
        void forwardInPlace (float* buffer) override                             { floatFFT.forwardPacked (buffer, buffer); }

        void inverse (double* out, const double* re, const double* im) override  { doubleFFT.inverse (re, im, out); }
        void inverse (float* out, const float* re, const float* im) override     { floatFFT.inverse (re, im, out); }

        /** Packed-layout inverses: positions 1 and n + 1 are ignored. */
        void inverseInPlace (float* buffer) noexcept                             { floatFFT.inversePacked (buffer, buffer); }
        void inverseInPlace (double* buffer) noexcept                            { doubleFFT.inversePacked (buffer, buffer); }
        void inverse (float* out, const float* packed) noexcept                  { floatFFT.inversePacked (packed, out); }
        void inverse (double* out, const double* packed) noexcept                { doubleFFT.inversePacked (packed, out); }

    private:
        int32 size = 0;
        float scale = 0.0f;
        RealFFT<float> floatFFT;
        RealFFT<double> doubleFFT;
    };
}
