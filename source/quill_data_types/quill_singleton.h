// The holder of an object that lives from velda5_init to velda5_term.

#pragma once

#include "quill_os/quill_log.h"
#include "quill_os/quill_memory.h"
#include "quill_os/quill_os.h"

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>

namespace Quill {

/// The game's thread creates and destroys the object, and uses the holder as a pointer. Every other thread goes
/// through Visit(), which is safe even while the object is being destroyed.
///
/// The holder has no destructor, so the order in which static objects end cannot matter to it.
template <class T>
class Singleton
{
public:
    /// An object that exists already is an assertion, and is kept.
    template <class... Arguments>
    T& Create(Arguments&&... arguments)
    {
        if (Q3L_ASSERT(smInstancePtr == nullptr))
            smInstancePtr = MakeOwned<T>(std::forward<Arguments>(arguments)...).release();
        return *smInstancePtr;
    }

    /// Waits for the visits under way, so it must not be called from inside one.
    void Destroy()
    {
        Owned<T> instance(smInstancePtr.exchange(nullptr));
        while (instance && _visitors != 0)
        {
            // A visitor that the system has ended, as the process ends, never leaves: the object stays with it.
            if (OsOtherThreadsMayHaveEnded())
            {
                static_cast<void>(instance.release());
                return;
            }
            std::this_thread::yield();
        }
    }

    /// What `visitor` answers for the object, or false when there is none. Never waits.
    template <class Visitor>
    bool Visit(Visitor&& visitor)
    {
        // Without this first look, a stream of late visitors could keep Destroy() waiting.
        if (!smInstancePtr.load(std::memory_order_relaxed))
            return false;

        ++_visitors;
        const ScopeExit leave([this] { --_visitors; });
        T* instance = smInstancePtr;
        return instance && visitor(*instance);
    }

    T& operator*() const { return *smInstancePtr; }
    T* operator->() const { return smInstancePtr; }
    explicit operator bool() const { return smInstancePtr != nullptr; }
    bool operator==(std::nullptr_t) const { return !*this; }

private:
    std::atomic<T*> smInstancePtr = nullptr;
    std::atomic<int> _visitors = 0;
};

} // namespace Quill
