#include "LargeArrays.h"

#include <cstdint>

#include <sys/mman.h>

namespace LargeArrays {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t(2) << 20;

// Offers the whole 2 MiB extents inside [data, data + bytes) to the kernel as
// transparent huge pages. Only a hint about memory the caller owns: without
// huge pages, or for a block smaller than an extent, it does nothing.
void adviseHugePages(void* data, size_t bytes)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t last = (start + bytes) & ~(hugePageSize - 1);
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

QString uninitializedString(qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    adviseHugePages(text.data(), static_cast<size_t>(size) * sizeof(char16_t));
    return text;
}

QByteArray uninitializedBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    adviseHugePages(bytes.data(), static_cast<size_t>(size));
    return bytes;
}

} // namespace LargeArrays
