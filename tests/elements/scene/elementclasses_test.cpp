// The element types as installed: every built class against the table of
// types and parents, the class tree, and a second installation.
#include <map>
#include <string>
#include <vector>

#include "elementtypetable.h"
#include "foundation/strtools.h"
#include "scenetestutil.h"

namespace {

// Tree test classes, registered out of name order on purpose.
class CTestTreeBase : public CDmElement {
    DECLARE_ELEMENT(CTestTreeBase, CDmElement)
};
class CTestTreeZeta : public CTestTreeBase {
    DECLARE_ELEMENT(CTestTreeZeta, CTestTreeBase)
};
// The lower-case t matters: in a case-sensitive order testTreeAlpha would come after the TestTree
// names, so this class tells the two orders apart.
class CtestTreeAlpha : public CTestTreeBase {
    DECLARE_ELEMENT(CtestTreeAlpha, CTestTreeBase)
};
class CTestTreeMid : public CTestTreeBase {
    DECLARE_ELEMENT(CTestTreeMid, CTestTreeBase)
};

// Maps a type to its parent. It is built from the table on the first call and shared by the tests
// afterwards.
const std::map<std::string, std::string>& ParentOf() {
    static const std::map<std::string, std::string> s_parents = [] {
        std::map<std::string, std::string> m;
        for (const ElementTypePair& p : kElementTypes) m[p.type] = p.parent;
        return m;
    }();
    return s_parents;
}

// Steps from the type up to CDmElement along the table.
int ChainLength(const std::string& type) {
    int length = 0;
    // This relies on a closed table without cycles: at() throws for a type that has no row, and a
    // cycle would never reach DmElement. DmElement itself gives 0.
    for (std::string t = type; t != "DmElement"; t = ParentOf().at(t)) ++length;
    return length;
}

// Factory helpers hang in two separate lists, so both are walked; a search in one alone would miss
// types.
std::vector<CDmElementFactoryHelper*> AllNodes() {
    std::vector<CDmElementFactoryHelper*> nodes;
    for (CDmElementFactoryHelper* n = CDmElementFactoryHelper::GetFactoryList(); n; n = n->GetNext()) nodes.push_back(n);
    for (CDmElementFactoryHelper* n = CDmElementFactoryHelper::GetDefaultFactoryList(); n; n = n->GetNext())
        nodes.push_back(n);
    return nodes;
}

// Lists the children in the order the tree links them, which the sorting test depends on. An
// unknown type gives an empty list, just like a type without children.
std::vector<std::string> ChildrenOf(const char* type) {
    std::vector<std::string> children;
    for (CDmElementFactoryHelper* n : AllNodes()) {
        if (std::string(n->GetTypeName()) != type) continue;
        for (CDmElementFactoryHelper* c = n->GetFirstChild(); c; c = c->GetNextSibling())
            children.push_back(c->GetTypeName());
        break;
    }
    return children;
}

// The log library's classes (logs, layers, curve infos) are linked in
// through the channels and have their own table.
bool IsLogLibraryType(const std::string& type) {
    for (const char* suffix : {"Log", "LogLayer", "CurveInfo"}) {
        const std::string s(suffix);
        // The size test comes first because compare() throws when the subtraction wraps round for
        // a name shorter than the suffix.
        if (type.size() >= s.size() && type.compare(type.size() - s.size(), s.size(), s) == 0) return true;
    }
    return false;
}

}  // namespace

IMPLEMENT_ELEMENT_FACTORY(TestTreeBase, CTestTreeBase)
IMPLEMENT_ELEMENT_FACTORY(TestTreeZeta, CTestTreeZeta)
IMPLEMENT_ELEMENT_FACTORY(testTreeAlpha, CtestTreeAlpha)
IMPLEMENT_ELEMENT_FACTORY(TestTreeMid, CTestTreeMid)

using ElementClassesTest = SceneElementTest;

TEST_F(ElementClassesTest, TheTableIsClosedAndChainsEndAtTheBase) {
    // The row count is pinned, so adding or removing a table row means changing this number too.
    EXPECT_EQ(std::size(kElementTypes), 180u);
    for (const ElementTypePair& p : kElementTypes) {
        EXPECT_TRUE(std::string(p.parent) == "DmElement" || ParentOf().count(p.parent)) << p.type << " " << p.parent;
        // A search backwards from position 0 can match only at the start, so this checks the
        // prefix. Test types, which start otherwise, cannot slip into the table.
        EXPECT_EQ(std::string(p.type).rfind("Dme", 0), 0u) << p.type;
    }
    for (const std::string& pending : PendingElementTypes()) EXPECT_TRUE(ParentOf().count(pending)) << pending;
    EXPECT_EQ(ChainLength("DmeJiggleBone"), 4);
}

TEST_F(ElementClassesTest, EveryInstalledTypeIsInTheTable) {
    for (int i = 0; i < g_pDataModel->GetFactoryCount(); ++i) {
        IDmElementFactory* factory = g_pDataModel->GetFactory(i);
        const std::string type = g_pDataModel->GetString(factory->GetTypeSymbol());
        // DmElement is skipped as well, since its third letter is a capital E, and so are the test
        // types of this program.
        if (type.rfind("Dme", 0) != 0 || IsLogLibraryType(type)) continue;
        // This has to stop the test, because the at() below would throw for a type without a row.
        ASSERT_TRUE(ParentOf().count(type)) << type << " is installed but not in the table";
        EXPECT_FALSE(PendingElementTypes().count(type)) << type << " is built: take it out of the pending set";
        const std::string parent = ParentOf().at(type);
        EXPECT_EQ(g_pDataModel->GetString(factory->GetBaseTypeSymbol()), parent) << type;
        if (parent != "DmElement") {
            EXPECT_TRUE(g_pDataModel->IsFactoryInstalled(parent.c_str())) << type;
        }
    }
}

TEST_F(ElementClassesTest, EveryBuiltTypeAgainstItsTableRow) {
    // A default symbol names no type. The checks below expect it to act like the base type: IsA
    // says yes, and the depth is the full chain length.
    const CUtlSymbolLarge invalid;
    const CUtlSymbolLarge base = CDmElement::GetStaticTypeSymbol();
    for (const ElementTypePair& p : kElementTypes) {
        if (PendingElementTypes().count(p.type)) continue;
        SCOPED_TRACE(p.type);
        IDmElementFactory* factory = g_pDataModel->FindElementFactory(p.type);
        ASSERT_NE(factory, nullptr) << "built but not installed: missing from its library's init function?";
        bool abstract = false;
        for (const char* a : kAbstractElementTypes) abstract |= std::string(a) == p.type;
        EXPECT_EQ(factory->IsAbstract(), abstract);
        if (abstract) {
            // An abstract type has a factory, so it can be found by name, but asking it for an
            // element must give the invalid handle.
            EXPECT_EQ(g_pDataModel->CreateElement(p.type, "x"), DMELEMENT_HANDLE_INVALID);
            // A file naming the type fails cleanly.
            const std::string text = std::string("<!-- dmx encoding keyvalues2 1 format dmx -1 -->\n\"") + p.type +
                                     "\" { }\n";
            // Cleared so that the message found below can only come from this read. The element
            // count is compared as well, since a refused file must leave nothing behind.
            log.text.clear();
            const int before = g_pDataModel->GetAllocatedElementCount();
            EXPECT_EQ(Read(text, "keyvalues2", "/tmp/elementclassestest/abstract.dmx"), nullptr);
            EXPECT_NE(log.text.find(std::string("abstract element type ") + p.type), std::string::npos) << log.text;
            EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), before);
            continue;
        }
        CDmElement* e = Create(p.type);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->GetTypeString(), p.type);
        const CUtlSymbolLarge own = g_pDataModel->GetSymbol(p.type);
        const CUtlSymbolLarge parent = g_pDataModel->GetSymbol(p.parent);
        EXPECT_TRUE(e->IsA(own));
        EXPECT_TRUE(e->IsA(parent));
        EXPECT_TRUE(e->IsA(invalid));
        const int chain = ChainLength(p.type);
        EXPECT_EQ(e->InheritanceDepth(own), 0);
        EXPECT_EQ(e->InheritanceDepth(parent), 1);
        // Depth counts steps upwards: 0 for the type itself, 1 for its parent, and for the base
        // the length of the chain walked through the table.
        EXPECT_EQ(e->InheritanceDepth(base), chain);
        EXPECT_EQ(e->InheritanceDepth(invalid), chain);
        const CUtlMemoryPool* pool = factory->GetClassPool();
        ASSERT_NE(pool, nullptr);
        // Blocks smaller than the object would let a new element run over its neighbour.
        EXPECT_GE(pool->BlockSize(), e->ObjectSize());
        // The pool carries the name of the exact class, so a class that shares its parent's pool
        // by mistake fails here even if the block size happens to fit.
        EXPECT_EQ(std::string(pool->Name()), std::string("C") + p.type + " pool");
        // Siblings: other built types with the same parent.
        for (const ElementTypePair& s : kElementTypes) {
            if (std::string(s.parent) != p.parent || std::string(s.type) == p.type) continue;
            if (PendingElementTypes().count(s.type)) continue;
            const CUtlSymbolLarge sibling = g_pDataModel->GetSymbol(s.type);
            // -1 means that the type is not among the ancestors. Sharing a parent must not make
            // two types related.
            EXPECT_EQ(e->InheritanceDepth(sibling), -1) << s.type;
            EXPECT_FALSE(e->IsA(sibling)) << s.type;
        }
    }
}

TEST_F(ElementClassesTest, ChildrenSortCaseInsensitivelyWhateverTheRegistrationOrder) {
    EXPECT_EQ(ChildrenOf("TestTreeBase"), (std::vector<std::string>{"testTreeAlpha", "TestTreeMid", "TestTreeZeta"}));
    for (CDmElementFactoryHelper* n : AllNodes()) {
        const CDmElementFactoryHelper* previous = nullptr;
        for (CDmElementFactoryHelper* c = n->GetFirstChild(); c; c = c->GetNextSibling()) {
            if (previous) {
                // Comparing neighbours is enough to prove that the whole list is sorted. Names
                // that differ only in case may stand in either order.
                EXPECT_LE(K_StrCompareNoCase(previous->GetTypeName(), c->GetTypeName()), 0) << n->GetTypeName();
            }
            previous = c;
        }
    }
    // Plain elements are the tree's root: DmeShape hangs below "DmElement",
    // not below its "DmeElement" alias.
    const std::vector<std::string> plain = ChildrenOf("DmElement");
    EXPECT_NE(std::find(plain.begin(), plain.end(), "DmeShape"), plain.end());
    EXPECT_TRUE(ChildrenOf("DmeElement").empty());

    const std::vector<std::string> dagChildren = {"DmeCamera",       "DmeGameModel",    "DmeGamePortal",
                                                  "DmeGameSprite",   "DmeJoint",        "DmeMatSysDMXDag",
                                                  "DmeMatSysMDLDag", "DmeMatSysMPPDag", "DmeMatSysRoot",
                                                  "DmeModel",        "DmeRig",          "DmeSkinner"};
    // The full list can be compared only when DmeDag and every child named here have left the
    // pending set; until then a missing child is expected.
    bool allLanded = !PendingElementTypes().count("DmeDag");
    for (const std::string& c : dagChildren) allLanded &= !PendingElementTypes().count(c);
    if (allLanded) {
        EXPECT_EQ(ChildrenOf("DmeDag"), dagChildren);
    }
}

TEST_F(ElementClassesTest, ASecondInstallAddsNothingAndWarnsNothing) {
    const int factories = g_pDataModel->GetFactoryCount();
    // Names are compared with their order, so a type linked in twice would show up as a repeated
    // child even if the factory count stayed the same.
    const std::vector<std::string> children = ChildrenOf("DmElement");
    log.text.clear();
    InstallElementFactories();
    EXPECT_EQ(g_pDataModel->GetFactoryCount(), factories);
    EXPECT_EQ(ChildrenOf("DmElement"), children);
    EXPECT_EQ(log.text, "");
}
