#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/mempool.h"
#include "foundation/utlhash.h"
#include "foundation/utllinkedlist.h"
#include "foundation/utlrbtree.h"
#include "foundation/utlvector.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"

namespace {

class CaptureLog : public ILoggingListener {
public:
    CaptureLog() { LoggingSystem_RegisterLoggingListener(this); }
    ~CaptureLog() override { LoggingSystem_UnregisterLoggingListener(this); }
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

std::vector<std::string> Items(const CUtlVector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(UtlVector, InsertAndRemoveKeepNonTrivialElementsIntact) {
    CUtlVector<std::string> v;
    // Long strings so each lives on the heap and a bad move would show.
    const std::string a(40, 'a'), b(40, 'b'), c(40, 'c'), d(40, 'd');
    v.AddToTail(b);
    v.AddToHead(a);
    v.AddToTail(d);
    v.InsertBefore(2, c);
    EXPECT_EQ(Items(v), (std::vector<std::string>{a, b, c, d}));
    for (int i = 0; i < 100; ++i) v.AddToTail(std::to_string(i));  // forces several regrowths
    EXPECT_EQ(v[3], d);
    EXPECT_EQ(v[103], "99");

    v.Remove(1);  // ordered
    EXPECT_EQ(v[0], a);
    EXPECT_EQ(v[1], c);
    v.FastRemove(0);  // the last moves in
    EXPECT_EQ(v[0], "99");
    EXPECT_EQ(v.Count(), 102);
    EXPECT_EQ(v.Find(d), 2);
    EXPECT_EQ(v.Find("nothing"), -1);
    v.RemoveAll();
    EXPECT_EQ(v.Count(), 0);
    EXPECT_GT(v.NumAllocated(), 0);
    v.Purge();
    EXPECT_EQ(v.NumAllocated(), 0);
}

TEST(UtlVector, AddingAnElementOfItselfSurvivesRegrowth) {
    CUtlVector<std::string> v;
    v.AddToTail(std::string(50, 'x'));
    for (int i = 0; i < 20; ++i) v.AddToTail(v[0]);
    for (const std::string& s : v) EXPECT_EQ(s, std::string(50, 'x'));
}

TEST(UtlVector, InsertMultipleCopiesOrValueInitialises) {
    struct Time {
        int ticks = int(0x80000000u);  // a type whose default is "invalid"
    };
    CUtlVector<Time> times;
    times.AddToTail(Time{1});
    times.AddToTail(Time{2});
    const Time src[2] = {{7}, {8}};
    EXPECT_EQ(times.InsertMultipleBefore(1, 2, src), 1);
    EXPECT_EQ(times.InsertMultipleBefore(0, 1), 0);
    ASSERT_EQ(times.Count(), 5);
    const int expected[] = {int(0x80000000u), 1, 7, 8, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(times[i].ticks, expected[i]) << i;

    CUtlVector<int> ints;
    ints.AddMultipleToTail(3);
    for (int x : ints) EXPECT_EQ(x, 0);
}

TEST(UtlVector, GrowthRuleAndGrowSize) {
    EXPECT_EQ(CUtlMemory_ComputeGrownCount(0, 0), 4);
    EXPECT_EQ(CUtlMemory_ComputeGrownCount(0, 4), 8);
    EXPECT_EQ(CUtlMemory_ComputeGrownCount(0, 100), 200);
    EXPECT_EQ(CUtlMemory_ComputeGrownCount(10, 100), 110);
    EXPECT_EQ(CUtlMemory_ComputeGrownCount(0, 0x7fffffff), 0);
    CUtlVector<int> v(16);
    v.AddToTail(1);
    EXPECT_EQ(v.NumAllocated(), 16);
}

// Less function that orders by key only, so equal keys can be told apart.
struct Keyed {
    int key;
    int order;
};
bool KeyLess(const Keyed& a, const Keyed& b) { return a.key < b.key; }

TEST(UtlRBTree, EqualKeysKeepInsertionOrderAndTreeStaysBalanced) {
    CUtlRBTree<Keyed> tree(&KeyLess);
    const int keys[] = {5, 3, 5, 1, 5, 3, 9, 0, 5};
    for (int i = 0; i < 9; ++i) tree.Insert(Keyed{keys[i], i});
    ASSERT_TRUE(tree.IsValid());
    std::vector<std::pair<int, int>> walk;
    for (auto i = tree.FirstInorder(); i != tree.InvalidIndex(); i = tree.NextInorder(i))
        walk.push_back({tree[i].key, tree[i].order});
    const std::vector<std::pair<int, int>> expected = {{0, 7}, {1, 3}, {3, 1}, {3, 5}, {5, 0},
                                                       {5, 2}, {5, 4}, {5, 8}, {9, 6}};
    EXPECT_EQ(walk, expected);

    std::vector<int> backwards;
    for (auto i = tree.LastInorder(); i != tree.InvalidIndex(); i = tree.PrevInorder(i))
        backwards.push_back(tree[i].key);
    EXPECT_EQ(backwards, (std::vector<int>{9, 5, 5, 5, 5, 3, 3, 1, 0}));

    EXPECT_EQ(tree[tree.FindFirst(Keyed{5, 0})].order, 0);
    EXPECT_EQ(tree.Find(Keyed{4, 0}), tree.InvalidIndex());
}

TEST(UtlRBTree, RemovalRebalancesAndKeepsOtherIndices) {
    CUtlRBTree<int, int> tree;
    std::vector<int> index(200);
    for (int i = 0; i < 200; ++i) index[i] = tree.Insert((i * 37) % 200);
    // Remove every third value; the survivors stay at their indices.
    for (int i = 0; i < 200; i += 3) tree.RemoveAt(index[i]);
    ASSERT_TRUE(tree.IsValid());
    for (int i = 0; i < 200; ++i) {
        if (i % 3) {
            EXPECT_EQ(tree[index[i]], (i * 37) % 200);
        }
    }
    EXPECT_TRUE(tree.Remove((1 * 37) % 200));
    EXPECT_FALSE(tree.Remove((0 * 37) % 200));
    EXPECT_TRUE(tree.IsValid());
    // Freed nodes are reused before the array grows.
    int maxBefore = tree.MaxElement();
    tree.Insert(1000);
    EXPECT_EQ(tree.MaxElement(), maxBefore);

    tree.RemoveAll();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.FirstInorder(), tree.InvalidIndex());
}

TEST(UtlRBTree, InsertAtAndFindInsertionPosition) {
    CUtlRBTree<int, int> tree;
    for (int v : {10, 20, 30}) {
        int parent;
        bool left;
        tree.FindInsertionPosition(v, parent, left);
        int i = tree.InsertAt(parent, left);
        tree[i] = v;
    }
    int parent;
    bool left;
    tree.FindInsertionPosition(15, parent, left);
    EXPECT_EQ(tree[parent], 10);
    EXPECT_FALSE(left);
    EXPECT_TRUE(tree.IsValid());
}

TEST(UtlRBTree, SixteenBitTreeOverflowIsFatal) {
    CUtlRBTree<int> tree;
    for (int i = 0; i < 65535; ++i) tree.Insert(i);
    EXPECT_EQ(tree.Count(), 65535);
    CaptureLog log;
    try {
        tree.Insert(65535);
        FAIL() << "no overflow";
    } catch (const ProcessExit& e) {
        EXPECT_EQ(e.Status(), 255);
    }
    EXPECT_NE(log.text.find("CUtlRBTree overflow!\n"), std::string::npos);
}

TEST(UtlMap, FindInsertReplace) {
    CUtlMap<int, std::string> map;
    map.Insert(2, "two");
    map.Insert(1, "one");
    map.InsertOrReplace(2, "TWO");
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map[map.Find(2)], "TWO");
    EXPECT_EQ(map.Key(map.FirstInorder()), 1);
    EXPECT_EQ(map.Find(3), map.InvalidIndex());
}

TEST(UtlLinkedList, LinksFreeListAndUnlinkedSelfPointers) {
    CUtlLinkedList<std::string> list;
    auto b = list.AddToTail("b");
    auto a = list.AddToHead("a");
    auto d = list.AddToTail("d");
    auto c = list.InsertBefore(d, "c");
    std::vector<std::string> walk;
    for (auto i = list.Head(); i != list.InvalidIndex(); i = list.Next(i)) walk.push_back(list[i]);
    EXPECT_EQ(walk, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(list.Previous(a), list.InvalidIndex());
    EXPECT_EQ(list.Tail(), d);

    list.Remove(b);
    EXPECT_EQ(list.Next(a), c);
    EXPECT_EQ(list.Count(), 3);
    // The freed index is handed out again first.
    EXPECT_EQ(list.AddToTail("e"), b);

    auto lone = list.Alloc();
    EXPECT_FALSE(list.IsInList(lone));
    EXPECT_EQ(list.Next(lone), list.InvalidIndex());
    list.LinkToHead(lone);
    EXPECT_EQ(list.Head(), lone);
    list.Unlink(lone);
    EXPECT_FALSE(list.IsInList(lone));
    EXPECT_EQ(list.Head(), a);
    EXPECT_EQ(list.Count(), 4);

    CUtlLinkedList<std::string, int> wide;
    int w = wide.AddToTail(std::string(40, 'w'));
    for (int i = 0; i < 100; ++i) wide.AddToHead(std::to_string(i));  // regrowth moves the strings
    EXPECT_EQ(wide[w], std::string(40, 'w'));
    EXPECT_EQ(wide.Tail(), w);
    EXPECT_EQ(wide.InvalidIndex(), -1);
}

TEST(UtlLinkedList, ExhaustedIndicesWarnAndReturnInvalid) {
    CUtlLinkedList<int> list;
    for (int i = 0; i < 65535; ++i) ASSERT_NE(list.AddToTail(i), list.InvalidIndex());
    CaptureLog log;
    EXPECT_EQ(list.AddToTail(1), list.InvalidIndex());
    EXPECT_EQ(log.text, "CUtlLinkedList overflow! (exhausted memory allocator)\n");
    EXPECT_EQ(list.Count(), 65535);
    list.Remove(list.Head());
    EXPECT_NE(list.AddToTail(1), list.InvalidIndex());
}

unsigned int HashInt(const int& x) { return unsigned(x) % 7; }
bool EqualInt(const int& a, const int& b) { return a == b; }

TEST(UtlHash, InsertReturnsExistingEqualEntry) {
    CUtlHash<int> hash(&HashInt, &EqualInt);
    EXPECT_EQ(hash.BucketCount(), 65536);
    bool inserted = false;
    int h1 = hash.Insert(3, &inserted);
    EXPECT_TRUE(inserted);
    int h2 = hash.Insert(10);  // same bucket, different value
    EXPECT_EQ(hash.Insert(3, &inserted), h1);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(hash.Find(10), h2);
    EXPECT_EQ(hash.Find(17), hash.InvalidHandle());
    // Handles walk in insertion order.
    std::vector<int> order;
    for (int h = hash.GetFirstHandle(); h != hash.InvalidHandle(); h = hash.GetNextHandle(h))
        order.push_back(hash[h]);
    EXPECT_EQ(order, (std::vector<int>{3, 10}));
}

TEST(MemoryPool, GrowModesAndLimits) {
    struct Case {
        int growMode;
        int expectBlobsAfter10;  // blocks per blob 3
        bool eleventhAlloc;
    };
    const Case cases[] = {
        {CUtlMemoryPool::GROW_NONE, 1, false},
        {CUtlMemoryPool::GROW_FAST, 3, true},  // 3 + 6 + 9 blocks
        {CUtlMemoryPool::GROW_SLOW, 4, true},  // 3 + 3 + 3 + 3
    };
    for (const Case& c : cases) {
        CUtlMemoryPool pool(24, 3, c.growMode, "test pool");
        int got = 0;
        for (int i = 0; i < 10; ++i)
            if (pool.Alloc()) ++got;
        EXPECT_EQ(got, c.growMode == CUtlMemoryPool::GROW_NONE ? 3 : 10) << c.growMode;
        EXPECT_EQ(pool.BlobCount(), c.expectBlobsAfter10) << c.growMode;
        EXPECT_EQ(pool.Alloc() != nullptr, c.eleventhAlloc) << c.growMode;
    }
}

TEST(MemoryPool, FreeListReuseSizeLimitAndStats) {
    const int before = CUtlMemoryPool::LivePoolCount();
    CUtlMemoryPool pool(20, 4, CUtlMemoryPool::GROW_SLOW, "CDmeThing pool");
    EXPECT_EQ(CUtlMemoryPool::LivePoolCount(), before + 1);
    EXPECT_EQ(pool.Alloc(pool.BlockSize() + 1), nullptr);
    void* a = pool.Alloc(20);
    void* b = pool.Alloc();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(void*), 0u);
    pool.Free(a);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.Count(), 2);
    pool.Free(b);
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(pool.PeakCount(), 2);

    CaptureLog log;
    CUtlMemoryPool::PrintAllStats();
    EXPECT_NE(log.text.find("CDmeThing pool: 1 blocks of 24 bytes, peak 2\n"), std::string::npos);

    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.BlobCount(), 0);
}

TEST(MemoryPool, ClassPoolConstructsAndDestroys) {
    static int live = 0;
    struct Tracked {
        explicit Tracked(std::string s) : name(std::move(s)) { ++live; }
        ~Tracked() { --live; }
        std::string name;
    };
    CClassMemoryPool<Tracked> pool(2, CUtlMemoryPool::GROW_NONE, "Tracked pool");
    Tracked* a = pool.Alloc(std::string(30, 'a'));
    Tracked* b = pool.Alloc("b");
    EXPECT_EQ(pool.Alloc("c"), nullptr);
    EXPECT_EQ(live, 2);
    EXPECT_EQ(a->name, std::string(30, 'a'));
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(live, 0);
}

}  // namespace
