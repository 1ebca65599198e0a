#pragma once

namespace Vantor
{
    /** Root of the processing-unit tree. It carries nothing of its own; it exists so that code
        can hold any unit without naming the processor class. Deleting through it is safe. */
    class AudioComponent
    {
    public:
        virtual ~AudioComponent() = default;

    protected:
        AudioComponent() = default;
        AudioComponent (const AudioComponent&) = default;
        AudioComponent& operator= (const AudioComponent&) = default;
    };
}
