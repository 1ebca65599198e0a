#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** Bits of a parameter's or metadata entry's flags, which are plain int32 values. Flags are
        only ever added (bitwise OR); a record that insertParameter or addMetadata puts in place of
        an existing one starts again with 0. Written ParameterFlags::Locked; the enclosing struct
        keeps the short names out of the framework scope. */
    struct ParameterFlags
    {
        enum : int32
        {
            /** Left out of the program's JSON form (Program::toVariant). */
            NotWrittenToProgram = 2,

            /** A change through ProgrammableComponent (setParameter, setMetadata) is refused. */
            Locked = 4
        };
    };
}
