#include "LargeArrays.h"

#include <cstdlib>
#include <optional>

#include <sys/mman.h>

namespace LargeArrays {

namespace {

constexpr size_t hugePageSize = size_t(2) << 20;

// Qt's header-then-elements layout, as QArrayData::allocate makes it (the
// header at the start of a block that Qt frees with free()), but on a huge
// page boundary. None when the block would be small.
template <typename Char> std::optional<QArrayDataPointer<Char>> allocateOnHugePages(qsizetype size)
{
    using Data = QTypedArrayData<Char>;
    constexpr size_t alignment = alignof(typename Data::AlignmentDummy);
    constexpr size_t headerSize = (sizeof(QArrayData) + alignment - 1) & ~(alignment - 1);
    const size_t bytes = headerSize + (static_cast<size_t>(size) + 1) * sizeof(Char);
    if (bytes < hugePageSize)
        return std::nullopt;
    void* block = nullptr;
    if (::posix_memalign(&block, hugePageSize, bytes) != 0)
        qBadAlloc();
    // Only whole extents: a huge page for a block's last bytes would hold
    // up to 2 MiB that nobody uses. Without huge pages this does nothing.
    ::madvise(block, bytes & ~(hugePageSize - 1), MADV_HUGEPAGE);
    auto* header = static_cast<Data*>(block);
    header->ref_.storeRelaxed(1);
    header->flags = {};
    header->alloc = size;
    Char* elements = Data::dataStart(header, alignment);
    elements[size] = Char(0);
    return QArrayDataPointer<Char>(header, elements, size);
}

} // namespace

QString uninitializedString(qsizetype size)
{
    if (auto data = allocateOnHugePages<char16_t>(size))
        return QString(std::move(*data));
    return QString(size, Qt::Uninitialized);
}

QByteArray uninitializedBytes(qsizetype size)
{
    if (auto data = allocateOnHugePages<char>(size))
        return QByteArray(std::move(*data));
    return QByteArray(size, Qt::Uninitialized);
}

} // namespace LargeArrays
