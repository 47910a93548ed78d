#pragma once
// Bytes placed at the very end of a readable page, followed by a page that
// may not be touched: a decoder that reads one byte past them faults at once,
// in any build, with or without a sanitizer.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tarvo::test {

class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<std::uint8_t> &bytes)
        : m_page(std::size_t(::sysconf(_SC_PAGESIZE))), m_size(bytes.size())
    {
        if (m_size > m_page)
            throw std::length_error("GuardedBytes holds at most one page");
        void *p = ::mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_base = static_cast<std::uint8_t *>(p);
        if (::mprotect(m_base + m_page, m_page, PROT_NONE) != 0) {
            ::munmap(m_base, 2 * m_page);
            throw std::runtime_error("mprotect failed");
        }
        if (m_size > 0)
            std::memcpy(data(), bytes.data(), m_size);
    }
    ~GuardedBytes() { ::munmap(m_base, 2 * m_page); }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    const std::uint8_t *data() const { return m_base + m_page - m_size; }
    std::uint8_t *data() { return m_base + m_page - m_size; }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_page;
    std::size_t m_size;
    std::uint8_t *m_base = nullptr;
};

} // namespace tarvo::test
