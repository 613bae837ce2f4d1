// A heap buffer with a 16-byte-aligned view; the owner calls Free.
#pragma once

#include <cstdint>
#include <cstdlib>

template <typename T>
class TAUBuffer {
public:
    TAUBuffer() = default;
    TAUBuffer(const TAUBuffer&) = delete;
    TAUBuffer& operator=(const TAUBuffer&) = delete;
    ~TAUBuffer() { Free(); }

    /// Makes room for n elements; keeps the storage when the size is unchanged.
    /// Answers false (and leaves the buffer empty) when memory runs out.
    bool Allocate(unsigned long n) {
        const size_t bytes = size_t(n) * sizeof(T);
        if (m_storage && bytes == m_bytes) return true;
        m_bytes = bytes;
        if (!resize(bytes)) return false;
        if (reinterpret_cast<uintptr_t>(m_storage) % 16 == 0) {
            m_aligned = reinterpret_cast<T*>(m_storage);
            return true;
        }
        if (!resize(bytes + 15)) return false;
        uintptr_t start = reinterpret_cast<uintptr_t>(m_storage);
        m_aligned = reinterpret_cast<T*>((start + 15) & ~uintptr_t(15));
        return true;
    }

    void Free() {
        std::free(m_storage);
        m_storage = nullptr;
        m_aligned = nullptr;
        m_bytes = 0;
    }

    T* operator()() const { return m_aligned; }
    T* Get() const { return m_aligned; }
    size_t Size() const { return m_bytes / sizeof(T); }

private:
    bool resize(size_t bytes) {
        void* grown = std::realloc(m_storage, bytes ? bytes : 1);
        if (!grown) {
            Free();
            return false;
        }
        m_storage = static_cast<char*>(grown);
        return true;
    }

    char* m_storage = nullptr;
    T* m_aligned = nullptr;
    size_t m_bytes = 0;
};
