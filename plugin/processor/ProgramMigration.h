#pragma once

#include "framework/core/HashMap.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/model/Program.h"

namespace Vantor
{
    /** File name of an impulse response that earlier versions installed as a user file, to the
        built-in cabinet that replaces it: "01 IR.wav" -> "Cab 4" ... "17 IR.wav" -> "Cab 20".
        Keys compare exactly, case included. */
    using IRFileToCabinetTable = HashMap<String, String>;

    /** Fills the table with its seventeen entries, in order. */
    void fillIRFileToCabinetTable (IRFileToCabinetTable& table);

    /** Programs of version 1099 or lower chose their cabinet among four steps (three built-in
        cabinets and the user file) and lacked the renderer's microphone and filter parameters.

        First every parameter value, current and stored, is made safe as the units would take it
        (clamped to 0..1; a NaN becomes the parameter's default), without marking the program
        modified: programs come from files and host states that may hold anything.

        Then an old program is brought to the current form in place: each chain's old step
        becomes the built-in cabinet "Cab 1".."Cab 3" with "Cab A/B Model" 0, or the user file
        with model 1; a user file the table knows becomes its built-in cabinet (model 0, path
        emptied); the renderer parameters get their defaults; a program without unsaved edits
        stores the result as its saved values; it is stamped with the plug-in's version number (1500) and keeps its
        read-only mark. Newer programs are left as they are. Always ok. Not for the audio
        thread. */
    Result migrateProgram (Program& program, const IRFileToCabinetTable& irFileToCabinet);
}
