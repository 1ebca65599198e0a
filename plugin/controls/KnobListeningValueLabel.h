#pragma once

#include "plugin/controls/ValueLabel.h"

namespace Vantor
{
    /** The value label in its knob look: built from the knob it follows (ValueLabel (knob)). */
    using KnobListeningValueLabel = ValueLabel;
}
