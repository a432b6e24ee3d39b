/*
 * Checks the order in which sequences are put so that each one follows the sequences its commands
 * use. The fixture's Sequence helper records what it makes in a shared list, Uses links two
 * sequences through a command, and Sorted runs the sort on a copy of the list and returns the
 * names as one string. Since a use is itself a command, it also raises the user's command count,
 * which decides between sequences that are free to go next. Warnings are read from the inherited
 * log.
 */
#include <string>
#include <vector>

#include "elements/model/animcommands.h"
#include "elements/model/mdllists.h"
#include "elements/model/sequences.h"
#include "modeltestutil.h"

namespace {

class SequenceSortTest : public ModelElementTest {
protected:
    CDmeSequence* Sequence(const char* name, int plainCommands = 0) {
        CDmeSequence* s = CreateTypedElement<CDmeSequence>(name);
        // Plain commands refer to no other sequence; they only raise the count that the sort
        // compares.
        for (int i = 0; i < plainCommands; ++i)
            s->m_AnimationCommandList.AddToTail(CreateTypedElement<CDmeAnimCmdRotateTo>("r"));
        list.push_back(s);
        return s;
    }
    template <class Command>
    static void Uses(CDmeSequence* user, CDmeSequenceBase* used) {
        Command* command = CreateTypedElement<Command>("use");
        command->m_Animation.Set(used);
        user->m_AnimationCommandList.AddToTail(command);
    }
    std::string Sorted() {
        // The sort reorders its argument in place, so it gets a copy and the list keeps the order
        // of creation.
        std::vector<CDmeSequenceBase*> sorted = list;
        SortSequencesByDependency(sorted);
        std::string names;
        for (CDmeSequenceBase* s : sorted) names += std::string(names.empty() ? "" : " ") + s->GetName();
        return names;
    }
    std::vector<CDmeSequenceBase*> list;
};

TEST_F(SequenceSortTest, UsedSequencesComeFirstThenFewerCommandsThenListOrder) {
    // A uses B; commands A 1, B 5, C 3: a pairwise comparator has B < A,
    // A < C and C < B.
    CDmeSequence* a = Sequence("A");
    CDmeSequence* b = Sequence("B", 5);
    Sequence("C", 3);
    Uses<CDmeAnimCmdSubtract>(a, b);
    // B and C use nothing, so C with 3 commands goes before B with 5. A has the fewest, but it
    // can't go until B is placed.
    EXPECT_EQ(Sorted(), "C B A");
    EXPECT_EQ(log.text, "");
}

TEST_F(SequenceSortTest, EveryKindOfUseOrders) {
    CDmeSequence* align = Sequence("align");
    CDmeSequence* pre = Sequence("pre");
    CDmeSequence* sub = Sequence("sub");
    CDmeSequence* base = Sequence("base", 4);
    Uses<CDmeAnimCmdAlign>(align, pre);
    Uses<CDmeAnimCmdPreSubtract>(pre, sub);
    Uses<CDmeAnimCmdSubtract>(sub, base);
    Sequence("free", 2);
    Sequence("tie", 2);
    // At first only base, free and tie wait for nothing: the two with 2 commands go first, in list
    // order, then base with 4. Placing base releases sub, which releases pre, which releases
    // align.
    EXPECT_EQ(Sorted(), "free tie base sub pre align");
}

TEST_F(SequenceSortTest, MultiSequencesEndLastInListOrder) {
    list.push_back(CreateTypedElement<CDmeMultiSequence>("multi1"));
    Sequence("x", 2);
    list.push_back(CreateTypedElement<CDmeMultiSequence>("multi2"));
    CDmeSequence* y = Sequence("y");
    // A use of a multi-sequence does not move a plain one behind it.
    Uses<CDmeAnimCmdSubtract>(y, list[0]);
    // Counting its use, y has 1 command against the 2 of x, so it goes first.
    EXPECT_EQ(Sorted(), "y x multi1 multi2");
}

TEST_F(SequenceSortTest, CyclesAreWarnedOnceAndTheirMembersStay) {
    CDmeSequence* a = Sequence("a", 2);
    CDmeSequence* b = Sequence("b", 1);
    CDmeSequence* after = Sequence("after");
    Uses<CDmeAnimCmdSubtract>(a, b);
    Uses<CDmeAnimCmdSubtract>(b, a);
    Uses<CDmeAnimCmdSubtract>(after, a);
    // With their uses, a has 3 commands and b has 2, so inside the cycle b goes first. The
    // sequence after has only 1, yet still waits for a, which it uses.
    EXPECT_EQ(Sorted(), "b a after");
    EXPECT_EQ(log.text, "Animation a & b reference each other, circular references are not allowed\n");

    // Both the log and the list carry over within a test, so they are emptied before the second
    // cycle is built.
    log.text.clear();
    list.clear();
    CDmeSequence* x = Sequence("x");
    CDmeSequence* y = Sequence("y");
    CDmeSequence* z = Sequence("z");
    Uses<CDmeAnimCmdAlign>(x, y);
    Uses<CDmeAnimCmdAlign>(y, z);
    Uses<CDmeAnimCmdAlign>(z, x);
    Uses<CDmeAnimCmdAlign>(z, z);  // a sequence using itself is no cycle
    EXPECT_EQ(Sorted(), "x y z");
    // Three members get a different wording from two, and the names come in list order.
    EXPECT_EQ(log.text, "Animations x, y & z reference each other in a cycle, circular references are not allowed\n");
}

TEST_F(SequenceSortTest, ALongChainKeepsItsOrder) {
    const int n = 2000;
    std::vector<CDmeSequence*> chain;
    for (int i = 0; i < n; ++i) {
        chain.push_back(Sequence(("s" + std::to_string(i)).c_str()));
        if (i) Uses<CDmeAnimCmdSubtract>(chain[size_t(i)], chain[size_t(i - 1)]);
    }
    // Listed backwards, the chain still sorts forwards.
    std::reverse(list.begin(), list.end());
    std::vector<CDmeSequenceBase*> sorted = list;
    SortSequencesByDependency(sorted);
    ASSERT_EQ(sorted.size(), size_t(n));
    // Apart from s0 each sequence has one command, so neither the counts nor the reversed list
    // could produce this order; it has to come from the uses.
    for (int i = 0; i < n; ++i) EXPECT_EQ(sorted[size_t(i)], chain[size_t(i)]) << i;
}

TEST_F(SequenceSortTest, TheSequenceListSortsAndThePairwiseRelationAnswers) {
    CDmeSequenceList* sequences = Make<CDmeSequenceList>("list");
    CDmeSequence* a = Sequence("a");
    CDmeSequence* b = Sequence("b", 1);
    CDmeMultiSequence* m = CreateTypedElement<CDmeMultiSequence>("m");
    Uses<CDmeAnimCmdSubtract>(b, a);
    // The vector type is spelled out because the braces mix two pointer types, from which no
    // common element type could be deduced.
    for (CDmeSequenceBase* s : std::vector<CDmeSequenceBase*>{m, b, a}) sequences->m_Sequences.AddToTail(s);
    std::vector<CDmeSequenceBase*> sorted;
    sequences->GetSortedSequences(sorted);
    EXPECT_EQ(sorted, (std::vector<CDmeSequenceBase*>{a, b, m}));

    // A positive result puts the first argument after the second, and swapping the arguments flips
    // the sign. A multi-sequence comes after a plain one; the same sequence twice or a null
    // argument gives 0.
    EXPECT_EQ(CompareSequencesByDependency(b, a), 1);
    EXPECT_EQ(CompareSequencesByDependency(a, b), -1);
    EXPECT_EQ(CompareSequencesByDependency(m, a), 1);
    EXPECT_EQ(CompareSequencesByDependency(a, m), -1);
    EXPECT_EQ(CompareSequencesByDependency(m, m), 0);
    EXPECT_EQ(CompareSequencesByDependency(nullptr, a), 0);
    // Now each uses the other, so neither can be put first and the answer is 0.
    Uses<CDmeAnimCmdAlign>(a, b);
    EXPECT_EQ(CompareSequencesByDependency(a, b), 0);
}

TEST_F(SequenceSortTest, TheCommandListTakesEveryCommandAndNothingElse) {
    CDmeSequence* sequence = Sequence("s");
    const char* const commands[] = {"DmeAnimCmdFixupLoop",      "DmeAnimCmdWeightList", "DmeAnimCmdSubtract",
                                    "DmeAnimCmdPreSubtract",    "DmeAnimCmdAlign",      "DmeAnimCmdRotateTo",
                                    "DmeAnimCmdWalkFrame",      "DmeAnimCmdDerivative", "DmeAnimCmdLinearDelta",
                                    "DmeAnimCmdSplineDelta",    "DmeAnimCmdCompress",   "DmeAnimCmdNumFrames",
                                    "DmeAnimCmdLocalHierarchy", "DmeAnimCmdNoAnimation"};
    // AddToTail returns the index of the new entry, or a negative value when the array refuses the
    // element's type.
    for (const char* type : commands) EXPECT_GE(sequence->m_AnimationCommandList.AddToTail(Create(type)), 0) << type;
    EXPECT_LT(sequence->m_AnimationCommandList.AddToTail(Create("DmeMotionControl")), 0);
    // Pre-subtract derives from subtract, so a type check for the subtract command matches both.
    EXPECT_TRUE(Create("DmeAnimCmdPreSubtract")->IsA("DmeAnimCmdSubtract"));
}

}  // namespace
