#pragma once

#include "framework/core/Types.h"

#include <cassert>
#include <type_traits>
#include <utility>

namespace Vantor
{
    /** A doubly linked list addressed by position, for short lists that grow and shrink at the
        end: the undo history, the insertion order of a LinkedHashMap.

        The list keeps only its last node; a position is reached by walking back from it, so
        positions near the end are cheap and position 0 costs size() - 1 steps. To visit every
        element, iterate (begin / end) rather than index by increasing position, which is
        quadratic.

        A node returned by append or insert stays valid until it is removed or moved, or the list
        is destroyed. Pointer values are never deleted by the list. Positions are not checked
        (debug builds assert). Not safe for concurrent use. */
    template <typename T>
    class LinkedList
    {
    public:
        class Node
        {
        public:
            T value;

            /** The node at the next higher position, or null. */
            Node* getNext() const noexcept        { return next; }

            /** The node at the next lower position, or null. */
            Node* getPrevious() const noexcept    { return previous; }

        private:
            friend class LinkedList;

            template <typename Arg>
            Node (Arg&& v, Node* nextNode, Node* previousNode)
                : value (std::forward<Arg> (v)), next (nextNode), previous (previousNode)
            {
            }

            Node* next;
            Node* previous;
        };

        LinkedList() noexcept = default;

        /** A list of copies of other's values, in the same order. */
        LinkedList (const LinkedList& other)
        {
            for (const Node* node = other.getFirst(); node != nullptr; node = node->next)
                append (node->value);
        }

        LinkedList& operator= (const LinkedList& other)
        {
            if (&other != this)
            {
                LinkedList copy (other);
                swapWith (copy);
            }

            return *this;
        }

        /** Destroys each node's value, last to first, and frees the nodes. */
        virtual ~LinkedList()
        {
            for (Node* node = last; node != nullptr;)
            {
                Node* const previous = node->previous;
                delete node;
                node = previous;
            }
        }

        //==============================================================================
        /** Adds a copy of value at the end; returns its node. */
        Node* append (const T& value)
        {
            return insertNode (count, value);
        }

        /** Adds a copy of value at index (0 to size()), moving the elements from index on up one
            position; returns its node. */
        Node* insert (int32 index, const T& value)
        {
            return insertNode (index, value);
        }

        /** Takes the element at index out; the list must not be empty. */
        T remove (int32 index)
        {
            Node* const node = nodeAt (index);
            T removed (std::move (node->value));
            unlink (node);
            delete node;
            return removed;
        }

        /** The element at from ends at to; the ones between shift one position toward from. The
            element gets a new node: the old one is freed. */
        void move (int32 from, int32 to)
        {
            assert (to >= 0 && to < count);

            if (from == to)
                return;

            insertNode (to, remove (from));
        }

        /** First position, counted from 0, whose value equals value; -1 when none does. */
        int32 indexOf (const T& value) const
        {
            int32 index = 0;

            for (const Node* node = getFirst(); node != nullptr; node = node->next, ++index)
                if (node->value == value)
                    return index;

            return -1;
        }

        T& operator[] (int32 index) noexcept                 { return nodeAt (index)->value; }
        const T& operator[] (int32 index) const noexcept     { return nodeAt (index)->value; }

        int32 size() const noexcept                          { return count; }
        int32 getCount() const noexcept                      { return count; }
        bool isEmpty() const noexcept                        { return count == 0; }

        /** The node at the highest position; null when empty. */
        Node* getLast() const noexcept                       { return last; }

        /** The node at position 0 (a walk from the last node); null when empty. */
        Node* getFirst() const noexcept
        {
            Node* node = last;

            if (node != nullptr)
                while (node->previous != nullptr)
                    node = node->previous;

            return node;
        }

        void swapWith (LinkedList& other) noexcept
        {
            std::swap (last, other.last);
            std::swap (count, other.count);
        }

        //==============================================================================
        /** Walks the values from position 0 upward. The following node is fetched before the
            current value is handed out, so removing the current element during the walk is safe;
            any other change to the list invalidates the walk. */
        template <bool isConst>
        class Iterator
        {
        public:
            using NodePointer = std::conditional_t<isConst, const Node*, Node*>;
            using Reference = std::conditional_t<isConst, const T&, T&>;

            explicit Iterator (NodePointer first) noexcept
                : current (first), following (first != nullptr ? first->getNext() : nullptr)
            {
            }

            Reference operator*() const noexcept    { return current->value; }
            auto* operator->() const noexcept       { return &current->value; }

            Iterator& operator++() noexcept
            {
                current = following;
                following = current != nullptr ? current->getNext() : nullptr;
                return *this;
            }

            bool operator== (const Iterator& other) const noexcept  { return current == other.current; }

        private:
            NodePointer current;
            NodePointer following;
        };

        Iterator<false> begin() noexcept            { return Iterator<false> (getFirst()); }
        Iterator<false> end() noexcept              { return Iterator<false> (nullptr); }
        Iterator<true> begin() const noexcept       { return Iterator<true> (getFirst()); }
        Iterator<true> end() const noexcept         { return Iterator<true> (nullptr); }

    private:
        //==============================================================================
        /** The node reached from the last one by following previous size() - 1 - index times. */
        Node* nodeAt (int32 index) const noexcept
        {
            assert (index >= 0 && index < count);
            Node* node = last;

            for (int32 steps = count - 1 - index; steps > 0; --steps)
                node = node->previous;

            return node;
        }

        template <typename Arg>
        Node* insertNode (int32 index, Arg&& value)
        {
            assert (index >= 0 && index <= count);

            if (index == count)
            {
                Node* const node = new Node (std::forward<Arg> (value), nullptr, last);

                if (last != nullptr)
                    last->next = node;

                last = node;
                ++count;
                return node;
            }

            Node* const following = nodeAt (index);
            Node* const node = new Node (std::forward<Arg> (value), following, following->previous);

            if (following->previous != nullptr)
                following->previous->next = node;

            following->previous = node;
            ++count;
            return node;
        }

        /** Joins the node's neighbours; the node itself is left to the caller. */
        void unlink (Node* node) noexcept
        {
            if (node->previous != nullptr)
                node->previous->next = node->next;

            if (node->next != nullptr)
                node->next->previous = node->previous;
            else
                last = node->previous;

            --count;
        }

        Node* last = nullptr;
        int32 count = 0;
    };
}
