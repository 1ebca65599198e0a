/*
 * Manages the two history arrays of a filter section: the constructor allocates them zeroed,
 * resetHistory and copyHistory rewrite them, and the destructor frees them. The default block
 * processing hands each sample to the processSample of the derived class.
 */
#include "dsp/filters/TBaseFilter.h"
#include "dsp/filters/TZeroOrderFilter.h"

namespace Vantor
{
    template <typename T>
    TBaseFilter<T>::TBaseFilter (int32 sectionOrder, int32 length)
        : TFilterCoefficients<T> (sectionOrder),
          historyLength (length < 0 ? sectionOrder : length)
    {
        // Length 0 still gets one element because the history loops run up to historyLength
        // inclusive. For a negative length the pointers stay null and those loops do nothing.
        if (historyLength >= 0)
        {
            inputHistory = new T[size_t (historyLength + 1)]();
            outputHistory = new T[size_t (historyLength + 1)]();
        }
    }

    template <typename T>
    TBaseFilter<T>::~TBaseFilter()
    {
        delete[] inputHistory;
        delete[] outputHistory;
    }

    template <typename T>
    String TBaseFilter<T>::getAnalogTransferFunctionText() const
    {
        return TFilterCoefficients<T>::getAnalogTransferFunctionText (String (getPeakGain(), "%f"));
    }

    template <typename T>
    void TBaseFilter<T>::resetHistory() noexcept
    {
        for (int32 i = 0; i <= historyLength; ++i)
        {
            inputHistory[i] = T (0);
            outputHistory[i] = T (0);
        }
    }

    template <typename T>
    void TBaseFilter<T>::copyHistory (const TBaseFilter& other) noexcept
    {
        // A shorter history (a gain section's) is copied as far as it goes; reading past it
        // would run off its arrays.
        const int32 common = historyLength < other.historyLength ? historyLength : other.historyLength;

        // If other has null histories, common is negative and this section is simply zeroed. With
        // length 2 here and 0 there, index 0 is copied and the past samples become 0.
        for (int32 i = 0; i <= historyLength; ++i)
        {
            inputHistory[i] = i <= common ? other.inputHistory[i] : T (0);
            outputHistory[i] = i <= common ? other.outputHistory[i] : T (0);
        }
    }

    template <typename T>
    T TBaseFilter<T>::getMagnitudeResponse (T, bool) const
    {
        return T (0);
    }

    template <typename T>
    void TBaseFilter<T>::processBlock (const T* in, T* out, int32 n) noexcept
    {
        // in[i] is read before out[i] is written, so both may be the same buffer.
        for (int32 i = 0; i < n; ++i)
            out[i] = processSample (in[i]);
    }

    template class TBaseFilter<float>;
    template class TBaseFilter<double>;
    template class TZeroOrderFilter<float>;
    template class TZeroOrderFilter<double>;
}
