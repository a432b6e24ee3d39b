// CUtlRBTree<T, I, L>: a red-black tree (Cormen et al., "Introduction to
// Algorithms", ch. 13) kept in an index-addressed node array, so node
// indices stay stable while other nodes come and go. I is the link type:
// unsigned short (0xFFFF means none, so at most 65535 nodes) or int (-1
// means none). L is a less function over T.
//
// Insert puts a new element to the right of every element that compares
// equal, so equal elements keep their insertion order in an in-order walk.
// Nodes come from the free list, else from the next unused index; running
// out of indices is fatal: Error("CUtlRBTree overflow!\n").
#pragma once

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/utlmemory.h"
#include "platform/base/logging.h"
#include "platform/base/plat.h"

// Keeps elements sorted under a caller-supplied less function and serves ordered walks and
// searches by integer index, with a key-value map built as a thin layer on top. An insert descends
// from the root to an empty child position, takes a node, links it red and repairs colours
// upwards; a removal relinks around the node, repairs the black counts and puts the slot on the
// free list. Tree links and the free list share one node array and even the same link field, so a
// node's tag decides how its links are read. The map wraps each key and value in one element and
// compares keys only, so its ordering and index rules are the tree's own.
template <class T>
bool DefLessFunc(const T& a, const T& b) {
    return a < b;
}

// Equality is never tested with ==: two elements are equal when neither is less than the other, so
// the less function must be a strict weak ordering. Indices survive growth, but references
// obtained from Element do not, because growing moves every element into a new block.
template <class T, class I = unsigned short, typename L = bool (*)(const T&, const T&)>
class CUtlRBTree {
    static_assert(std::is_integral_v<I>, "tree links are integers");

public:
    using ElemType_t = T;
    using IndexType_t = I;
    using LessFunc_t = L;

    explicit CUtlRBTree(L lessFunc = &DefLessFunc<T>) : m_LessFunc(lessFunc) {}
    CUtlRBTree(int growSize, int initialSize, L lessFunc = &DefLessFunc<T>) : m_LessFunc(lessFunc) {
        (void)growSize;
        if (initialSize > 0) Reserve(initialSize);
    }
    ~CUtlRBTree() { Purge(); }
    CUtlRBTree(const CUtlRBTree& other) : m_LessFunc(other.m_LessFunc) { CopyFrom(other); }
    CUtlRBTree& operator=(const CUtlRBTree& other) {
        // Without this check a self-assignment would purge the very nodes it is about to copy.
        if (this != &other) {
            Purge();
            m_LessFunc = other.m_LessFunc;
            CopyFrom(other);
        }
        return *this;
    }

    static I InvalidIndex() { return I(-1); }
    // Largest node count: every index but the invalid one.
    static constexpr int MaxNodeCount() {
        return std::is_signed_v<I> ? int(std::numeric_limits<I>::max()) : int(std::numeric_limits<I>::max());
    }

    void SetLessFunc(L lessFunc) { m_LessFunc = lessFunc; }

    // Access ---------------------------------------------------------------
    T& Element(I i) { TQ_ASSERT(IsValidIndex(i)); return NodeAt(i).Elem(); }
    const T& Element(I i) const { TQ_ASSERT(IsValidIndex(i)); return NodeAt(i).Elem(); }
    T& operator[](I i) { return Element(i); }
    const T& operator[](I i) const { return Element(i); }
    int Count() const { return m_NumElements; }
    // One past the highest index ever handed out (for walks by index).
    int MaxElement() const { return m_LastAlloc + 1; }
    // The range test comes before the tag is read, since slots above m_LastAlloc hold no
    // initialised tag. A freed index becomes valid again once the free list hands it out, so this
    // cannot tell a stale index from its reused slot.
    bool IsValidIndex(I i) const {
        int n = int(i);
        return i != InvalidIndex() && n >= 0 && n <= m_LastAlloc && NodeAt(i).m_Tag != kFree;
    }
    I Root() const { return m_Root; }
    // Accepts the invalid index and passes it on, as the two child accessors do, so callers can
    // climb or descend without testing each step.
    I Parent(I i) const { return i == InvalidIndex() ? InvalidIndex() : NodeAt(i).m_Parent; }
    I LeftChild(I i) const { return i == InvalidIndex() ? InvalidIndex() : NodeAt(i).m_Left; }
    I RightChild(I i) const { return i == InvalidIndex() ? InvalidIndex() : NodeAt(i).m_Right; }
    bool IsRed(I i) const { return i != InvalidIndex() && NodeAt(i).m_Tag == kRed; }

    // Walks ----------------------------------------------------------------
    I FirstInorder() const { return m_Root == InvalidIndex() ? InvalidIndex() : Leftmost(m_Root); }
    I LastInorder() const { return m_Root == InvalidIndex() ? InvalidIndex() : Rightmost(m_Root); }
    // The successor is the leftmost node of the right subtree or, without one, the first ancestor
    // reached from its left side. The index must be a live node. To remove during a walk, fetch
    // the next index first: freeing a node overwrites its links, and its right link then leads
    // into the free list.
    I NextInorder(I i) const {
        if (NodeAt(i).m_Right != InvalidIndex()) return Leftmost(NodeAt(i).m_Right);
        I p = NodeAt(i).m_Parent;
        while (p != InvalidIndex() && NodeAt(p).m_Right == i) {
            i = p;
            p = NodeAt(p).m_Parent;
        }
        return p;
    }
    // Mirror of NextInorder: the rightmost node of the left subtree, else the first ancestor
    // reached from its right side. The first node climbs past the root and yields the invalid
    // index.
    I PrevInorder(I i) const {
        if (NodeAt(i).m_Left != InvalidIndex()) return Rightmost(NodeAt(i).m_Left);
        I p = NodeAt(i).m_Parent;
        while (p != InvalidIndex() && NodeAt(p).m_Left == i) {
            i = p;
            p = NodeAt(p).m_Parent;
        }
        return p;
    }
    // Spellings used by other callers.
    I FirstInOrder() const { return FirstInorder(); }
    I LastInOrder() const { return LastInorder(); }
    I NextInOrder(I i) const { return NextInorder(i); }
    I PrevInOrder(I i) const { return PrevInorder(i); }

    // Searching ------------------------------------------------------------
    // A node whose element is neither less nor greater than the key, or none.
    I Find(const T& key) const {
        I i = m_Root;
        while (i != InvalidIndex()) {
            const T& e = NodeAt(i).Elem();
            if (m_LessFunc(key, e))
                i = NodeAt(i).m_Left;
            else if (m_LessFunc(e, key))
                i = NodeAt(i).m_Right;
            else
                return i;
        }
        return InvalidIndex();
    }
    // The first (in order) of the elements equal to the key, or none.
    I FindFirst(const T& key) const {
        I i = m_Root;
        I found = InvalidIndex();
        while (i != InvalidIndex()) {
            const T& e = NodeAt(i).Elem();
            if (m_LessFunc(e, key)) {
                i = NodeAt(i).m_Right;
            } else {
                // A match is only a candidate: earlier equal elements can sit only in its left
                // subtree, so the search goes on there and each later match replaces the previous
                // one.
                if (!m_LessFunc(key, e)) found = i;
                i = NodeAt(i).m_Left;
            }
        }
        return found;
    }
    // Where Insert would link the key: the parent (none for an empty tree)
    // and whether it becomes the parent's left child.
    void FindInsertionPosition(const T& key, I& parent, bool& left) const {
        parent = InvalidIndex();
        left = false;
        I i = m_Root;
        while (i != InvalidIndex()) {
            parent = i;
            // Only a strictly smaller key goes left; an equal one goes right, which is what keeps
            // equal elements in insertion order. With 5 at the root and 7 as its right child,
            // another 5 goes right at 5 and left at 7, so the result is parent 7 and left true.
            if (m_LessFunc(key, NodeAt(i).Elem())) {
                left = true;
                i = NodeAt(i).m_Left;
            } else {
                left = false;
                i = NodeAt(i).m_Right;
            }
        }
    }

    // Inserting ------------------------------------------------------------
    I Insert(const T& element) {
        I parent;
        bool left;
        FindInsertionPosition(element, parent, left);
        return InsertConstructed(parent, left, element);
    }
    I Insert(T&& element) {
        I parent;
        bool left;
        FindInsertionPosition(element, parent, left);
        return InsertConstructed(parent, left, std::move(element));
    }
    // Inserts only when no equal element is present; returns the node of
    // the element either way.
    I InsertIfNotFound(const T& element) {
        I found = Find(element);
        return found != InvalidIndex() ? found : Insert(element);
    }
    // A new node with a value-initialised element linked as the parent's
    // left or right child (the root for parent none), rebalanced. The
    // caller fills the element and keeps the order valid.
    I InsertAt(I parent, bool left) { return InsertConstructed(parent, left); }

    // Removing -------------------------------------------------------------
    void RemoveAt(I i) {
        if (!IsValidIndex(i)) return;
        Unlink(i);
        FreeNode(i);
    }
    // Removes one element equal to the key; false when there is none.
    bool Remove(const T& key) {
        // Goes through Find, so among several equal elements the one removed is whichever the
        // descent meets first, not necessarily the oldest.
        I i = Find(key);
        if (i == InvalidIndex()) return false;
        RemoveAt(i);
        return true;
    }
    // Every element destroyed; the node memory is kept.
    void RemoveAll() {
        // Goes over the slots by index rather than through the tree, so no links are needed while
        // elements are being destroyed. Free slots are skipped because FreeNode has already
        // destroyed their elements.
        for (int n = 0; n <= m_LastAlloc; ++n) {
            Node& node = m_pNodes[n];
            if (node.m_Tag != kFree) node.Elem().~T();
        }
        // Indices start again from 0, so the free list has to be dropped in the same step;
        // otherwise AllocNode could hand out one slot twice, once from the list and once as the
        // next index.
        m_LastAlloc = -1;
        m_FirstFree = InvalidIndex();
        m_Root = InvalidIndex();
        m_NumElements = 0;
    }
    // RemoveAll, then the node memory freed.
    void Purge() {
        // The elements must be destroyed while their storage still exists, so this comes before
        // the free.
        RemoveAll();
        std::free(m_pNodes);
        m_pNodes = nullptr;
        m_nAllocated = 0;
    }

    // Node memory for at least `count` nodes.
    void Reserve(int count) {
        if (count > MaxNodeCount()) count = MaxNodeCount();
        // Only ever grows; a smaller count leaves the memory as it is.
        if (count > m_nAllocated) Reallocate(count);
    }

    // Checks the red-black invariants and the order (for tests).
    bool IsValid() const {
        if (m_Root == InvalidIndex()) return m_NumElements == 0;
        if (IsRed(m_Root) || NodeAt(m_Root).m_Parent != InvalidIndex()) return false;
        int count = 0;
        if (CheckSubtree(m_Root, count) < 0) return false;
        if (count != m_NumElements) return false;
        I prev = InvalidIndex();
        for (I i = FirstInorder(); i != InvalidIndex(); i = NextInorder(i)) {
            // Fails only when an element is strictly less than its predecessor, so equal
            // neighbours pass.
            if (prev != InvalidIndex() && m_LessFunc(Element(i), Element(prev))) return false;
            prev = i;
        }
        return true;
    }

private:
    // One tag holds both the colour and whether the slot is in use. A live node is red or black; a
    // free one must never be reachable from the root.
    enum : unsigned char { kRed = 0, kBlack = 1, kFree = 2 };
    struct Node {
        I m_Left, m_Right, m_Parent;
        unsigned char m_Tag;
        // Raw aligned bytes, so a slot can exist without a live T. The element is constructed by
        // placement new and destroyed by hand, and Elem may be used only in between.
        alignas(T) unsigned char m_Storage[sizeof(T)];
        T& Elem() { return *std::launder(reinterpret_cast<T*>(m_Storage)); }
        const T& Elem() const { return *std::launder(reinterpret_cast<const T*>(m_Storage)); }
    };

    Node& NodeAt(I i) { return m_pNodes[int(i)]; }
    const Node& NodeAt(I i) const { return m_pNodes[int(i)]; }
    I Leftmost(I i) const {
        while (NodeAt(i).m_Left != InvalidIndex()) i = NodeAt(i).m_Left;
        return i;
    }
    I Rightmost(I i) const {
        while (NodeAt(i).m_Right != InvalidIndex()) i = NodeAt(i).m_Right;
        return i;
    }
    // A missing child counts as black, so the fixups can test children without checking for none
    // first.
    bool IsBlack(I i) const { return i == InvalidIndex() || NodeAt(i).m_Tag == kBlack; }
    void SetColor(I i, unsigned char c) { NodeAt(i).m_Tag = c; }

    // The count must cover every slot up to m_LastAlloc. Each node keeps its position in the new
    // block, so links and the free list stay correct unchanged. Links are copied for free slots
    // too, but only live elements are moved and then destroyed in the old block.
    void Reallocate(int count) {
        Node* fresh = static_cast<Node*>(std::malloc(size_t(count) * sizeof(Node)));
        if (!fresh) Error("CUtlRBTree: out of memory\n");
        for (int n = 0; n <= m_LastAlloc; ++n) {
            Node& from = m_pNodes[n];
            Node& to = fresh[n];
            to.m_Left = from.m_Left;
            to.m_Right = from.m_Right;
            to.m_Parent = from.m_Parent;
            to.m_Tag = from.m_Tag;
            if (from.m_Tag != kFree) {
                new (to.m_Storage) T(std::move(from.Elem()));
                from.Elem().~T();
            }
        }
        std::free(m_pNodes);
        m_pNodes = fresh;
        m_nAllocated = count;
    }

    // A node off the free list or the next index; its element is not yet
    // constructed and its tag says free.
    I AllocNode() {
        if (m_FirstFree != InvalidIndex()) {
            I i = m_FirstFree;
            // Free nodes are chained through m_Right, so the next head must be read before the
            // caller resets the links.
            m_FirstFree = NodeAt(i).m_Right;
            return i;
        }
        if (m_LastAlloc + 1 >= MaxNodeCount()) Error("CUtlRBTree overflow!\n");
        if (m_LastAlloc + 1 >= m_nAllocated) {
            int grown = CUtlMemory_ComputeGrownCount(0, m_nAllocated);
            // Doubling can step past the index range, so the last growth is cut to the limit. With
            // unsigned short the capacity runs 4, 8 and so on to 32768; the next doubling gives
            // 65536, which is cut to 65535, leaving 0xFFFF to mean none.
            if (grown <= 0 || grown > MaxNodeCount()) grown = MaxNodeCount();
            Reallocate(grown);
        }
        ++m_LastAlloc;
        return I(m_LastAlloc);
    }
    // Expects a node already unlinked from the tree, because its links are overwritten here. The
    // slot goes to the front of the free list, so the most recently freed index is the next one
    // reused.
    void FreeNode(I i) {
        Node& node = NodeAt(i);
        node.Elem().~T();
        node.m_Tag = kFree;
        node.m_Left = node.m_Parent = InvalidIndex();
        node.m_Right = m_FirstFree;
        m_FirstFree = i;
        --m_NumElements;
    }

    template <class... Args>
    I InsertConstructed(I parent, bool left, Args&&... args) {
        I i = AllocNode();
        Node& node = NodeAt(i);
        new (node.m_Storage) T(std::forward<Args>(args)...);
        node.m_Left = node.m_Right = InvalidIndex();
        node.m_Parent = parent;
        // A new node starts red because that leaves the number of black nodes on every path
        // unchanged. The only rules it can break are a red node under a red parent and a red root,
        // and InsertFixup repairs both.
        node.m_Tag = kRed;
        if (parent == InvalidIndex())
            m_Root = i;
        else if (left)
            NodeAt(parent).m_Left = i;
        else
            NodeAt(parent).m_Right = i;
        ++m_NumElements;
        InsertFixup(i);
        return i;
    }

    // Lifts x's right child y into x's place and hands y's left subtree to x, which keeps the
    // in-order sequence. The right child must exist. ReplaceChild has to run before x's parent
    // link is overwritten, because it reads that link to find where y should hang.
    void RotateLeft(I x) {
        I y = NodeAt(x).m_Right;
        NodeAt(x).m_Right = NodeAt(y).m_Left;
        if (NodeAt(y).m_Left != InvalidIndex()) NodeAt(NodeAt(y).m_Left).m_Parent = x;
        ReplaceChild(x, y);
        NodeAt(y).m_Left = x;
        NodeAt(x).m_Parent = y;
    }
    void RotateRight(I x) {
        I y = NodeAt(x).m_Left;
        NodeAt(x).m_Left = NodeAt(y).m_Right;
        if (NodeAt(y).m_Right != InvalidIndex()) NodeAt(NodeAt(y).m_Right).m_Parent = x;
        ReplaceChild(x, y);
        NodeAt(y).m_Right = x;
        NodeAt(x).m_Parent = y;
    }
    // Puts v where u hangs in the tree (v may be none).
    void ReplaceChild(I u, I v) {
        I p = NodeAt(u).m_Parent;
        if (p == InvalidIndex())
            m_Root = v;
        else if (NodeAt(p).m_Left == u)
            NodeAt(p).m_Left = v;
        else
            NodeAt(p).m_Right = v;
        if (v != InvalidIndex()) NodeAt(v).m_Parent = p;
    }

    void InsertFixup(I z) {
        // Each pass has z red, and the loop runs while its parent is red too. A red parent is
        // never the root, which is black between operations, so the grandparent g exists. The
        // invalid index counts as not red, which ends the loop at the root.
        while (IsRed(NodeAt(z).m_Parent)) {
            I p = NodeAt(z).m_Parent;
            I g = NodeAt(p).m_Parent;
            if (p == NodeAt(g).m_Left) {
                I u = NodeAt(g).m_Right;
                if (IsRed(u)) {
                    // With a red uncle, g's black moves down to both of its children. Path counts
                    // stay equal, but g is now red and may clash with its own parent, so the check
                    // resumes two levels up.
                    SetColor(p, kBlack);
                    SetColor(u, kBlack);
                    SetColor(g, kRed);
                    z = g;
                } else {
                    // When z is an inner grandchild, a first rotation turns the bend into a
                    // straight line; z and p are then reassigned because the two nodes have
                    // swapped levels. The rotation at g needs that line, or the red pair would
                    // survive on the other side.
                    if (z == NodeAt(p).m_Right) {
                        z = p;
                        RotateLeft(z);
                        p = NodeAt(z).m_Parent;
                    }
                    SetColor(p, kBlack);
                    SetColor(g, kRed);
                    // Equal elements a, b, c inserted in turn reach the mirror of this step: a is
                    // the black root, b its red right child and c the red right child of b. Then b
                    // turns black, a turns red, and rotating left at a leaves b on top with red
                    // children a and c. No further pass follows, as p is now black.
                    RotateRight(g);
                }
            } else {
                I u = NodeAt(g).m_Left;
                if (IsRed(u)) {
                    SetColor(p, kBlack);
                    SetColor(u, kBlack);
                    SetColor(g, kRed);
                    z = g;
                } else {
                    if (z == NodeAt(p).m_Left) {
                        z = p;
                        RotateRight(z);
                        p = NodeAt(z).m_Parent;
                    }
                    SetColor(p, kBlack);
                    SetColor(g, kRed);
                    RotateLeft(g);
                }
            }
        }
        // Recolouring can leave the root red. Blackening it adds one to every path alike, so the
        // counts stay equal.
        SetColor(m_Root, kBlack);
    }

    // Unlinks z by relinking (never by moving elements), so every other
    // node keeps its index.
    void Unlink(I z) {
        I x, xParent;
        // Records the colour that disappears from the tree, which with two children is the
        // successor's rather than z's. Losing a red node changes no black count, so only a lost
        // black needs DeleteFixup.
        unsigned char removedColor = NodeAt(z).m_Tag;
        if (NodeAt(z).m_Left == InvalidIndex()) {
            x = NodeAt(z).m_Right;
            xParent = NodeAt(z).m_Parent;
            ReplaceChild(z, x);
        } else if (NodeAt(z).m_Right == InvalidIndex()) {
            x = NodeAt(z).m_Left;
            xParent = NodeAt(z).m_Parent;
            ReplaceChild(z, x);
        } else {
            // With two children, the in-order successor y takes z's place. It has no left child,
            // so its right child x, possibly none, can fill the gap it leaves.
            I y = Leftmost(NodeAt(z).m_Right);
            removedColor = NodeAt(y).m_Tag;
            x = NodeAt(y).m_Right;
            if (NodeAt(y).m_Parent == z) {
                // Here y moves up with its right subtree attached, so x stays below y. Running the
                // other branch would link y to itself as its own right child.
                xParent = y;
            } else {
                xParent = NodeAt(y).m_Parent;
                ReplaceChild(y, x);
                NodeAt(y).m_Right = NodeAt(z).m_Right;
                NodeAt(NodeAt(y).m_Right).m_Parent = y;
            }
            ReplaceChild(z, y);
            NodeAt(y).m_Left = NodeAt(z).m_Left;
            NodeAt(NodeAt(y).m_Left).m_Parent = y;
            // Taking over z's colour keeps the black counts at z's old position, so a shortage can
            // exist only where y used to be.
            NodeAt(y).m_Tag = NodeAt(z).m_Tag;
        }
        if (removedColor == kBlack) DeleteFixup(x, xParent);
    }

    // On entry, paths through x are one black node short. The parent is passed separately because
    // x may be none and then has no node to read it from. In that case the sibling still exists,
    // as its side must contain the black node that x's side lacks, so comparing x with the left
    // link picks the right side.
    void DeleteFixup(I x, I xParent) {
        while (x != m_Root && IsBlack(x)) {
            if (x == NodeAt(xParent).m_Left) {
                I w = NodeAt(xParent).m_Right;
                // A red sibling has black children, so rotating it above xParent gives x a black
                // sibling without changing any count. The cases below rely on that, and w must be
                // read again.
                if (IsRed(w)) {
                    SetColor(w, kBlack);
                    SetColor(xParent, kRed);
                    RotateLeft(xParent);
                    w = NodeAt(xParent).m_Right;
                }
                if (IsBlack(NodeAt(w).m_Left) && IsBlack(NodeAt(w).m_Right)) {
                    // Reddening the sibling takes one black off its side too, so both sides agree
                    // and the shortage moves up to xParent. If xParent is red the loop ends, and
                    // the last line of the method turns it black to make up the loss.
                    SetColor(w, kRed);
                    x = xParent;
                    xParent = NodeAt(x).m_Parent;
                } else {
                    // Only the sibling's near child is red. Rotating at w brings a red node to the
                    // far side, where the final rotation needs it.
                    if (IsBlack(NodeAt(w).m_Right)) {
                        SetColor(NodeAt(w).m_Left, kBlack);
                        SetColor(w, kRed);
                        RotateRight(w);
                        w = NodeAt(xParent).m_Right;
                    }
                    // The sibling takes over xParent's colour and place, while xParent comes down
                    // as an extra black on x's side. Blackening the far child makes up for the
                    // black that its own side loses. All counts now match, so the loop is
                    // finished.
                    SetColor(w, NodeAt(xParent).m_Tag);
                    SetColor(xParent, kBlack);
                    SetColor(NodeAt(w).m_Right, kBlack);
                    RotateLeft(xParent);
                    x = m_Root;
                    break;
                }
            } else {
                // Mirror of the branch above, with left and right exchanged; a change to one side
                // has to be made to the other as well.
                I w = NodeAt(xParent).m_Left;
                if (IsRed(w)) {
                    SetColor(w, kBlack);
                    SetColor(xParent, kRed);
                    RotateRight(xParent);
                    w = NodeAt(xParent).m_Left;
                }
                if (IsBlack(NodeAt(w).m_Right) && IsBlack(NodeAt(w).m_Left)) {
                    SetColor(w, kRed);
                    x = xParent;
                    xParent = NodeAt(x).m_Parent;
                } else {
                    if (IsBlack(NodeAt(w).m_Left)) {
                        SetColor(NodeAt(w).m_Right, kBlack);
                        SetColor(w, kRed);
                        RotateLeft(w);
                        w = NodeAt(xParent).m_Left;
                    }
                    SetColor(w, NodeAt(xParent).m_Tag);
                    SetColor(xParent, kBlack);
                    SetColor(NodeAt(w).m_Left, kBlack);
                    RotateRight(xParent);
                    x = m_Root;
                    break;
                }
            }
        }
        // Blackening a red x supplies the missing black. Here x is none only when the last node
        // was removed.
        if (x != InvalidIndex()) SetColor(x, kBlack);
    }

    // Black height of the subtree, -1 when an invariant fails.
    int CheckSubtree(I i, int& count) const {
        // A missing child counts as height 1, so a single black node gives 2 and a red leaf gives
        // 1. Valid heights are therefore positive and cannot be confused with the -1 for failure.
        if (i == InvalidIndex()) return 1;
        ++count;
        const Node& n = NodeAt(i);
        if (n.m_Tag == kFree) return -1;
        if (n.m_Tag == kRed && (IsRed(n.m_Left) || IsRed(n.m_Right))) return -1;
        if (n.m_Left != InvalidIndex() && NodeAt(n.m_Left).m_Parent != i) return -1;
        if (n.m_Right != InvalidIndex() && NodeAt(n.m_Right).m_Parent != i) return -1;
        int hl = CheckSubtree(n.m_Left, count);
        int hr = CheckSubtree(n.m_Right, count);
        if (hl < 0 || hr < 0 || hl != hr) return -1;
        return hl + (n.m_Tag == kBlack ? 1 : 0);
    }

    // Expects this tree to hold no nodes, as after construction or Purge. Every slot is copied to
    // the same index, free ones included, so indices taken from the source name the matching
    // elements in the copy and later inserts reuse the same free slots.
    void CopyFrom(const CUtlRBTree& other) {
        if (other.m_LastAlloc < 0) return;
        Reallocate(other.m_LastAlloc + 1);
        for (int n = 0; n <= other.m_LastAlloc; ++n) {
            const Node& from = other.m_pNodes[n];
            Node& to = m_pNodes[n];
            to.m_Left = from.m_Left;
            to.m_Right = from.m_Right;
            to.m_Parent = from.m_Parent;
            to.m_Tag = from.m_Tag;
            if (from.m_Tag != kFree) new (to.m_Storage) T(from.Elem());
        }
        m_LastAlloc = other.m_LastAlloc;
        m_FirstFree = other.m_FirstFree;
        m_Root = other.m_Root;
        m_NumElements = other.m_NumElements;
    }

    L m_LessFunc;
    Node* m_pNodes = nullptr;
    int m_nAllocated = 0;
    // Highest index handed out since the last RemoveAll, whether now live or free. Slots from here
    // up to m_nAllocated are memory with uninitialised contents.
    int m_LastAlloc = -1;
    I m_FirstFree = InvalidIndex();
    I m_Root = InvalidIndex();
    int m_NumElements = 0;
};

// CUtlMap<K, V>: a sorted key-value map on a CUtlRBTree (equal keys are
// allowed by Insert and kept in insertion order; InsertOrReplace keeps one).
template <class K, class V, class I = unsigned short, typename KL = bool (*)(const K&, const K&)>
class CUtlMap {
public:
    struct Node_t {
        K key;
        V elem;
    };
    // Compares keys alone, so values need no ordering and can be changed in place without
    // disturbing the tree.
    struct NodeLess {
        KL keyLess;
        bool operator()(const Node_t& a, const Node_t& b) const { return keyLess(a.key, b.key); }
    };
    using Tree_t = CUtlRBTree<Node_t, I, NodeLess>;

    explicit CUtlMap(KL keyLess = &DefLessFunc<K>) : m_Tree(NodeLess{keyLess}) {}

    static I InvalidIndex() { return Tree_t::InvalidIndex(); }
    int Count() const { return m_Tree.Count(); }
    bool IsValidIndex(I i) const { return m_Tree.IsValidIndex(i); }
    // Read-only because the key fixes the node's position in the tree.
    const K& Key(I i) const { return m_Tree.Element(i).key; }
    V& Element(I i) { return m_Tree.Element(i).elem; }
    const V& Element(I i) const { return m_Tree.Element(i).elem; }
    V& operator[](I i) { return Element(i); }
    const V& operator[](I i) const { return Element(i); }

    I Find(const K& key) const {
        // The tree searches by whole element, so a lookup copies the key and builds a throwaway
        // value; V must therefore be default constructible. When keys repeat, the result may be
        // any of the equal entries, not necessarily the first.
        Node_t probe{key, V()};
        return m_Tree.Find(probe);
    }
    I Insert(const K& key, const V& value) { return m_Tree.Insert(Node_t{key, value}); }
    I InsertOrReplace(const K& key, const V& value) {
        I i = Find(key);
        if (i != InvalidIndex()) {
            // Overwrites the value only; the stored key and the index stay. If Insert has added
            // the same key several times, just the entry found is changed.
            Element(i) = value;
            return i;
        }
        return Insert(key, value);
    }
    void RemoveAt(I i) { m_Tree.RemoveAt(i); }
    // Takes out one entry per call, so a key added several times with Insert needs as many calls.
    bool Remove(const K& key) {
        I i = Find(key);
        if (i == InvalidIndex()) return false;
        m_Tree.RemoveAt(i);
        return true;
    }
    void RemoveAll() { m_Tree.RemoveAll(); }
    void Purge() { m_Tree.Purge(); }

    I FirstInorder() const { return m_Tree.FirstInorder(); }
    I NextInorder(I i) const { return m_Tree.NextInorder(i); }
    I LastInorder() const { return m_Tree.LastInorder(); }
    I PrevInorder(I i) const { return m_Tree.PrevInorder(i); }
    int MaxElement() const { return m_Tree.MaxElement(); }
    // Gives access to whole elements, keys included. A key edited through it must keep its place
    // in the order, or later searches will descend the wrong way.
    Tree_t& AccessTree() { return m_Tree; }

private:
    Tree_t m_Tree;
};
