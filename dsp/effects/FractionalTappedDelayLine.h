#pragma once

#include "dsp/processing/DelayLine.h"
#include "framework/core/Types.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vantor
{
    /** A delay line read at any number of fractional taps, each with a gain: a bank of early
        reflections. The taps are read before the new sample is written, so a tap of t samples
        returns the input of t samples earlier (interpolated between neighbours). */
    template <typename T>
    class FractionalTappedDelayLine
    {
    public:
        static constexpr int32 initialTapCapacity = 16;

        FractionalTappedDelayLine (float sampleRate, int32 capacity, int32 delay)
            : line (sampleRate, capacity, delay)
        {
            times.reserve (size_t (initialTapCapacity));
            gains.reserve (size_t (initialTapCapacity));
        }

        virtual ~FractionalTappedDelayLine() = default;

        /** Adds a tap of time samples (fractional). Allocates when the taps outgrow their room. */
        void addTap (T time, T gain)
        {
            times.push_back (time);
            gains.push_back (gain);
        }

        /** The sum of the taps' gains times the line read at their times, then x written. */
        T processSample (T x) noexcept
        {
            T sum = T (0);

            for (size_t i = 0; i < times.size(); ++i)
                sum += gains[i] * readAt (line, times[i]);

            line.DelayLine<T>::processSample (x);
            return sum;
        }

        /** The value t samples behind the write index: buffer[w - floor (t)] moved towards the
            sample before it by the fraction of t. A t below 1 interpolates towards the oldest
            sample held, as the line's geometry gives; callers keep taps at 1 or more. Called by
            qualified name, so the per-sample path makes no virtual call. */
        static T readAt (const DelayLine<T>& l, T t) noexcept
        {
            const T whole = std::floor (t);

            if (whole >= T (1))
                return l.DelayLine<T>::tapFractional (t);

            const T a = l.DelayLine<T>::tap (0);
            const T b = l.DelayLine<T>::tap (l.getCapacity() > 1 ? 1 : 0);
            return a + (b - a) * (t - whole);
        }

        int32 getNumTaps() const noexcept               { return int32 (times.size()); }
        T getTapTime (int32 i) const noexcept           { return times[size_t (i)]; }
        T getTapGain (int32 i) const noexcept           { return gains[size_t (i)]; }
        void setTapTime (int32 i, T time) noexcept      { times[size_t (i)] = time; }

        DelayLine<T>& getLine() noexcept                { return line; }
        const DelayLine<T>& getLine() const noexcept    { return line; }

    private:
        DelayLine<T> line;
        std::vector<T> times, gains;
    };
}
