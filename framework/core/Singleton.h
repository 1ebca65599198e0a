#pragma once

namespace Vantor
{
    /** One process-wide instance of T, built on first use and destroyed when the module unloads.

        The instance is a function-local static: the language makes its construction thread-safe
        (a second thread asking during construction waits until it has finished), so no lock is
        taken here. T may be const (Singleton<const PluginProperties>); a T with a private
        constructor befriends Singleton<T>.

        Derive T from Singleton<T> to give it getInstance(); the base also keeps T from being
        copied, since a copy would be a second instance. */
    template <typename T>
    class Singleton
    {
    public:
        static T& getInstance()
        {
            static T instance;
            return instance;
        }

        Singleton (const Singleton&) = delete;
        Singleton& operator= (const Singleton&) = delete;

    protected:
        Singleton() = default;
        ~Singleton() = default;
    };
}
