/*
 * Sizes the float and double transforms together, so both precisions share one length.
 */
#include "dsp/processing/OouraFFTProcessor.h"

namespace Vantor
{
    void OouraFFTProcessor::setSize (int32 n)
    {
        if (n == size)
            return;

        size = n;
        scale = 2.0f / float (n);
        floatFFT.setSize (n);
        doubleFFT.setSize (n);
    }
}
