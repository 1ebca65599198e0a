#pragma once

#include <time.h>

namespace Vantor::Bench
{
    /** The processor time this thread has used, in seconds: what the measured work costs a core,
        whatever else runs on the machine. */
    inline double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
    }
}
