#pragma once

#include "framework/core/String.h"

namespace Vantor
{
    /** The outcome of an operation that can fail: operations return one instead of throwing.
        A success is ok, code 0 and the message "OK". */
    class Result
    {
    public:
        Result (bool wasOk, const String& text, int32 errorCode = 0)
            : ok (wasOk), code (errorCode), message (text)
        {
        }

        Result (const Result&) = default;
        Result& operator= (const Result&) = default;

        /** ok, code 0, "OK". Shares one "OK" text, so reporting success never allocates. */
        static Result success()
        {
            static const String okText ("OK");
            return Result (true, okText, 0);
        }

        /** A failure with code 0 unless another is given. */
        static Result failure (const String& text, int32 errorCode = 0) { return Result (false, text, errorCode); }

        bool ok;
        int32 code;
        String message;
    };
}
