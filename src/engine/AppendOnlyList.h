#pragma once

#include <QtGlobal>

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// A list that only grows at its end, shared by its copies: copying is O(1),
// and each copy sees the elements that its source held when it was made (its
// prefix), whatever is appended later. Appending is O(1) and never moves the
// elements already there (they live in fixed-size chunks, so a reference to
// one stays valid while a copy of the storage lives); the index of the chunks
// does move, when an append adds a chunk. Appending to a copy that is no
// longer the longest one of its storage first copies its prefix.
//
// Threads: every copy that shares a storage reads that index and its size,
// unlocked, so all of them belong to one thread at a time. A list may change
// threads whole: built on one thread and taken by another after a join (or
// any other hand-over that orders the two), with no copy left behind that
// its first thread still uses. A copy may be dropped on any thread (the
// count of sharers is atomic). LogLine's texts are QStrings, whose counted
// blocks may be shared across threads.
template <typename T> class AppendOnlyList
{
    static constexpr qsizetype chunkShift = 10;
    static constexpr qsizetype chunkSize = qsizetype(1) << chunkShift;
    static constexpr qsizetype chunkMask = chunkSize - 1;

    struct Storage
    {
        // Each chunk's capacity is reserved once: pushing never reallocates it.
        std::vector<std::vector<T>> chunks;
        qsizetype size = 0;
    };

public:
    using value_type = T;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const AppendOnlyList* list, qsizetype index)
            : m_list(list)
            , m_index(index)
        {
        }
        reference operator*() const { return m_list->at(m_index); }
        pointer operator->() const { return &m_list->at(m_index); }
        reference operator[](difference_type n) const { return m_list->at(m_index + n); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator old = *this;
            ++m_index;
            return old;
        }
        const_iterator& operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator operator--(int)
        {
            const const_iterator old = *this;
            --m_index;
            return old;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_index += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            m_index -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return a.m_index - b.m_index;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_index <=> b.m_index; }

    private:
        const AppendOnlyList* m_list = nullptr;
        qsizetype m_index = 0;
    };

    AppendOnlyList() = default;
    template <typename Range> static AppendOnlyList from(Range&& range)
    {
        AppendOnlyList list;
        list.append(std::forward<Range>(range));
        return list;
    }

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool empty() const { return m_size == 0; }

    const T& at(qsizetype index) const
    {
        Q_ASSERT(index >= 0 && index < m_size);
        return m_storage->chunks[static_cast<size_t>(index >> chunkShift)][static_cast<size_t>(index & chunkMask)];
    }
    const T& operator[](qsizetype index) const { return at(index); }
    const T& first() const { return at(0); }
    const T& constFirst() const { return at(0); }
    const T& last() const { return at(m_size - 1); }
    const T& constLast() const { return at(m_size - 1); }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void append(T value)
    {
        prepareToGrow();
        Storage& storage = *m_storage;
        if ((storage.size & chunkMask) == 0) {
            storage.chunks.emplace_back();
            storage.chunks.back().reserve(static_cast<size_t>(chunkSize));
        }
        storage.chunks.back().push_back(std::move(value));
        m_size = ++storage.size;
    }
    // Every element of `range`, in order (moved out of an rvalue range).
    template <typename Range>
        requires requires(Range&& r) { std::begin(r); }
    void append(Range&& range)
    {
        for (auto&& value : range) {
            if constexpr (std::is_rvalue_reference_v<Range&&>)
                append(T(std::move(value)));
            else
                append(T(value));
        }
    }

    // True when both are views of the same storage (one extends the other).
    bool sharesStorageWith(const AppendOnlyList& other) const { return m_storage && m_storage == other.m_storage; }

    friend bool operator==(const AppendOnlyList& a, const AppendOnlyList& b)
    {
        if (a.m_size != b.m_size)
            return false;
        if (a.sharesStorageWith(b))
            return true;
        for (qsizetype i = 0; i < a.m_size; ++i) {
            if (!(a.at(i) == b.at(i)))
                return false;
        }
        return true;
    }

private:
    void prepareToGrow()
    {
        if (!m_storage) {
            m_storage = std::make_shared<Storage>();
            return;
        }
        if (m_storage->size == m_size)
            return;
        // Another copy has grown the storage past our end: branch off with our prefix.
        auto branch = std::make_shared<Storage>();
        for (qsizetype i = 0; i < m_size; ++i) {
            if ((i & chunkMask) == 0) {
                branch->chunks.emplace_back();
                branch->chunks.back().reserve(static_cast<size_t>(chunkSize));
            }
            branch->chunks.back().push_back(at(i));
        }
        branch->size = m_size;
        m_storage = std::move(branch);
    }

    std::shared_ptr<Storage> m_storage; // null until the first append
    qsizetype m_size = 0;
};
