#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** Interface of the real-signal FFT of power-of-two length n (at least 4).

        With R(k) = sum x[j] cos (2 pi j k / n) and S(k) = sum x[j] sin (2 pi j k / n), k = 0..n/2:
        - packed layout, n + 2 values: R(0), 0, R(1), S(1), ..., R(n/2 - 1), S(n/2 - 1), R(n/2), 0:
          the odd positions hold +S(k), the imaginary part of the conjugate spectrum;
        - split layout, two arrays of n/2 + 1 values: re[k] = R(k), im[k] = -S(k), the usual DFT
          X(k) = sum x[j] e^(-2 pi i j k / n), with im[0] = im[n/2] = 0.
        The inverses compute x[j] = (R(0) + (-1)^j R(n/2)) / n + 2/n sum over 0 < k < n/2 of
        (R(k) cos (2 pi j k / n) + S(k) sin (2 pi j k / n)), ignoring the imaginary parts of DC and
        Nyquist, so a forward followed by an inverse returns the input up to rounding. */
    class BaseFFTProcessor
    {
    public:
        virtual ~BaseFFTProcessor() = default;

        virtual void setSize (int32 n) = 0;

        virtual void forward (const double* in, double* re, double* im) = 0;
        virtual void forward (const double* in, double* packed) = 0;
        virtual void forwardInPlace (double* buffer) = 0;

        virtual void forward (const float* in, float* re, float* im) = 0;
        virtual void forward (const float* in, float* packed) = 0;
        virtual void forwardInPlace (float* buffer) = 0;

        virtual void inverse (double* out, const double* re, const double* im) = 0;
        virtual void inverse (float* out, const float* re, const float* im) = 0;
    };
}
