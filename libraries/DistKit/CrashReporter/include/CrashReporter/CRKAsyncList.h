// A list that signal handlers read without locks while other threads change it.
//
// Readers raise the reader count (set_reading(true)), walk from head() along
// next(), and lower it again. Writers serialise on a spin lock that readers never
// take, and publish each link with a compare-and-swap, so a
// reader sees either the old or the new link, never a half-built node (the
// sequentially consistent compare-and-swap that publishes a node is the barrier). A node
// removed while a reader may stand on it is not freed: it keeps its link to its
// successor and waits on a free list, to be reused once no reader is active, or
// freed with the list.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

namespace crk::async {

template <typename V>
class async_list {
public:
    class node {
    public:
        V value() const { return value_; }
        node* next() const { return next_.load(std::memory_order_acquire); }

    private:
        friend class async_list;
        V value_{};
        std::atomic<node*> prev_{nullptr};
        std::atomic<node*> next_{nullptr};
        node* free_next_ = nullptr;
    };

    async_list() = default;
    async_list(const async_list&) = delete;
    async_list& operator=(const async_list&) = delete;
    ~async_list() {
        for (node* n = head_.load(); n;) {
            node* next = n->next_.load();
            delete n;
            n = next;
        }
        for (node* n = free_; n;) {
            node* next = n->free_next_;
            delete n;
            n = next;
        }
    }

    // Not async-safe: writers.
    void nasync_append(V value) {
        lock();
        node* n = make_node(value);
        if (tail_) {
            node* expected = nullptr;
            tail_->next_.compare_exchange_strong(expected, n);
            n->prev_.store(tail_);
            tail_ = n;
        } else {
            tail_ = n;
            node* expected = nullptr;
            head_.compare_exchange_strong(expected, n);
        }
        unlock();
    }

    void nasync_prepend(V value) {
        lock();
        node* n = make_node(value);
        node* old = head_.load();
        if (old) {
            n->next_.store(old);
            old->prev_.store(n);
            head_.compare_exchange_strong(old, n);
        } else {
            tail_ = n;
            node* expected = nullptr;
            head_.compare_exchange_strong(expected, n);
        }
        unlock();
    }

    // Removes the node when it is in the list; nothing otherwise.
    void nasync_remove_node(node* target) {
        lock();
        node* n = head_.load();
        while (n && n != target) n = n->next_.load();
        if (!n) {
            unlock();
            return;
        }
        node* prev = n->prev_.load();
        node* next = n->next_.load();
        if (prev) {
            node* expected = n;
            prev->next_.compare_exchange_strong(expected, next);
        } else {
            node* expected = n;
            head_.compare_exchange_strong(expected, next);
        }
        if (next)
            next->prev_.store(prev);
        else
            tail_ = prev;
        if (readers_.load() > 0) {
            n->prev_.store(nullptr);
            n->free_next_ = free_;
            free_ = n;
        } else {
            delete n;
        }
        unlock();
    }

    // Async-safe: readers.
    void set_reading(bool reading) { readers_.fetch_add(reading ? 1 : -1, std::memory_order_seq_cst); }
    node* head() const { return head_.load(std::memory_order_acquire); }

private:
    void lock() {
        while (lock_.exchange(true, std::memory_order_acquire)) {}
    }
    void unlock() { lock_.store(false, std::memory_order_release); }

    // A node from the free list when no reader can stand on one, else a new one.
    node* make_node(V value) {
        node* n = nullptr;
        if (free_ && readers_.load() == 0) {
            n = free_;
            free_ = n->free_next_;
            n->free_next_ = nullptr;
            n->prev_.store(nullptr);
            n->next_.store(nullptr);
        } else {
            n = new node;
        }
        n->value_ = value;
        return n;
    }

    std::atomic<bool> lock_{false};
    std::atomic<node*> head_{nullptr};
    node* tail_ = nullptr;
    std::atomic<int32_t> readers_{0};
    node* free_ = nullptr;
};

}  // namespace crk::async
