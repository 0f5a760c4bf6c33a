#pragma once

#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace bornelle::services::layout {

// Objects worth keeping from one document to the next (compressors, scratch
// buffers), lent to one holder at a time, from any thread. They are not
// thread_local: MinGW's thread-exit clean-up may release a thread's
// thread_local storage before the destructors of the objects in it run, so
// nothing with a destructor lives there.
template <class T, class Delete = std::default_delete<T>> class ReusePool {
public:
    using Pointer = std::unique_ptr<T, Delete>;

    // Gives the object back to its pool when it goes.
    class Lease {
    public:
        Lease(ReusePool& pool, Pointer object) : m_pool(&pool), m_object(std::move(object)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease()
        {
            if (m_object) {
                m_pool->give_back(std::move(m_object));
            }
        }

        T& operator*() const { return *m_object; }
        T* operator->() const { return m_object.get(); }
        T* get() const { return m_object.get(); }

    private:
        ReusePool* m_pool;
        Pointer m_object;
    };

    // An idle object, or a new one from `make` (a Pointer; may throw) when
    // every object is lent.
    template <class Make> Lease take(Make&& make)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                Pointer object = std::move(m_idle.back());
                m_idle.pop_back();
                return Lease(*this, std::move(object));
            }
        }
        return Lease(*this, std::forward<Make>(make)());
    }

    // The objects not lent now.
    std::size_t idle() const
    {
        std::lock_guard lock(m_mutex);
        return m_idle.size();
    }

private:
    void give_back(Pointer object) noexcept
    {
        std::lock_guard lock(m_mutex);
        try {
            m_idle.push_back(std::move(object));
        } catch (const std::bad_alloc&) {
            // Not kept: `object` goes with this call.
        }
    }

    mutable std::mutex m_mutex;
    std::vector<Pointer> m_idle;
};

} // namespace bornelle::services::layout
