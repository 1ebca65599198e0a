#pragma once

namespace Vantor
{
    /** Empty base of everything that owns storage or a resource and must not be copied
        (storage blocks, owning containers, streams, reference-counted holders). */
    class Uncopyable
    {
    protected:
        Uncopyable() = default;
        ~Uncopyable() = default;

    public:
        Uncopyable (const Uncopyable&) = delete;
        Uncopyable& operator= (const Uncopyable&) = delete;
    };
}
