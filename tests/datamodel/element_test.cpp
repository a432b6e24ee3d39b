/*
 * Builds graphs of elements through Create and checks their attributes, the references between
 * them and the walks that follow those references forwards or backwards. Setting an element
 * attribute also makes its owner a referrer of the target, and the path search goes back along
 * such links. Tests that switch undo or untyped mode change the shared g_pDataModel, so the order
 * of their steps matters.
 */
#include "datamodel/dmarray.h"
#include "dmtestutil.h"

using ElementTest = DataModelTest;

// The search starts at b and looks for b. The list in c refers to b, d refers to c, a to d and b
// to a, so the path is c, d, a, b: the start is left out and the target stands last. The list also
// refers to d, which makes a smaller loop between c and d that the search has to get past.
TEST_F(ElementTest, ReferringPathBackToItselfThroughThreeReferrers) {
    // a <- b <- c <- d <- a: from a to a, nearest referrer first.
    CDmElement* a = Create("a");
    CDmElement* b = Create("b");
    CDmElement* c = Create("c");
    CDmElement* d = Create("d");
    b->SetValueElement("to", a);
    CDmArrayRef<DmElementHandle_t> list;
    list.InitFromElement(c, "list", true);
    // d goes in first so that b sits at index 1, and the index expected below cannot be a mere
    // default of 0.
    list.AddToTail(d->GetHandle());
    list.AddToTail(b->GetHandle());
    d->SetValueElement("to", c);
    a->SetValueElement("to", d);
    std::vector<ElementPathItem_t> path;
    ASSERT_TRUE(b->FindReferringPath(b->GetHandle(), path, TD_ALL));
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[0].hElement, c->GetHandle());
    EXPECT_EQ(path[0].nIndex, 1);
    EXPECT_EQ(path[1].hElement, d->GetHandle());
    EXPECT_EQ(path[1].nIndex, -1);
    EXPECT_EQ(path[2].hElement, a->GetHandle());
    EXPECT_EQ(path[3].hElement, b->GetHandle());
    CDmElement* loner = Create("loner");
    EXPECT_FALSE(loner->FindReferringPath(b->GetHandle(), path, TD_ALL));
}

TEST_F(ElementTest, NewAttributesComeFirstAndRemovalReleasesReferences) {
    CDmElement* e = Create();
    CDmElement* target = Create("target");
    e->AddAttribute("first", AT_INT);
    e->SetValueElement("second", target);
    // The attribute added last is found first, so a walk from here meets "second" before "first".
    EXPECT_STREQ(e->FirstAttribute()->GetName(), "second");
    EXPECT_EQ(e->AddAttribute("first", AT_FLOAT), nullptr);  // exists with another type
    EXPECT_EQ(e->CreateAttribute("first", AT_INT), nullptr);
    EXPECT_EQ(target->ReferenceRecord().m_Referrers.size(), 1u);
    EXPECT_TRUE(e->RemoveAttribute("second"));
    // Removing the attribute must also take its owner off the target's referrers, or target would
    // keep a record of a reference that is gone.
    EXPECT_TRUE(target->ReferenceRecord().m_Referrers.empty());
    EXPECT_FALSE(e->RemoveAttribute("second"));
    EXPECT_EQ(e->AttributeCount(), 2);  // "first" and "name"
}

TEST_F(ElementTest, RequiredElementTypeRefusesOtherClasses) {
    CDmElement* e = Create();
    CDmElement* other = Create("other");
    CDmAttribute* a = e->AddAttribute("only", AT_ELEMENT);
    // A type symbol on the attribute limits which elements it takes. With the symbol of an
    // unrelated type the set is refused; with that of the base class the same element is accepted.
    a->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmeSomethingElse"));
    EXPECT_FALSE(a->SetValueElement(other));
    a->SetElementTypeSymbol(CDmElement::GetStaticTypeSymbol());
    EXPECT_TRUE(a->SetValueElement(other));
}

TEST_F(ElementTest, TypeChangesOnlyForUntypedElements) {
    // Untyped mode can only start before a real factory has been used.
    g_pDataModel->SetAllowUnknownElementTypes(true);
    CDmElement* untyped = Create("u", DMFILEID_INVALID, "DmeWhatever");
    EXPECT_TRUE(untyped->SetType("DmeOther"));
    EXPECT_STREQ(untyped->GetTypeString(), "DmeOther");
    g_pDataModel->SetAllowUnknownElementTypes(false);
    EXPECT_FALSE(untyped->SetType("DmeThird"));
    EXPECT_NE(log.text.find("Unable to set type unless you're creating untyped elements!"), std::string::npos);
    // Makes an element through a real factory, after which the request below has no effect.
    Create("typed");
    g_pDataModel->SetAllowUnknownElementTypes(true);
    EXPECT_FALSE(g_pDataModel->IsCreatingUntypedElements());
}

TEST_F(ElementTest, NamedHelpers) {
    CDmElement* e = Create();
    EXPECT_EQ(e->GetValueIntOr("missing", 9), 9);
    e->SetValueFloat("f", 2.75f);
    EXPECT_EQ(e->GetValueIntOr("f", 9), 2);
    // The Init helpers set a value where the attribute does not exist yet and return null
    // otherwise. So f keeps its float, and the second InitValueSymbol leaves the first file name
    // in place.
    EXPECT_EQ(e->InitValueInt("f", 1), nullptr);
    EXPECT_NE(e->InitValueInt("i", 1), nullptr);
    EXPECT_EQ(e->SetValueColor("f", Color()), nullptr);  // float attribute
    const CUtlSymbolLarge file = g_pDataModel->GetSymbol("model.dmx");
    ASSERT_NE(e->InitValueSymbol(file), nullptr);
    EXPECT_EQ(e->InitValueSymbol(g_pDataModel->GetSymbol("other")), nullptr);
    EXPECT_EQ(e->GetValueSymbol("filename"), file);
    EXPECT_EQ(e->GetTreeColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(e->GetLayersArray().Count(), 0);
    EXPECT_TRUE(SetValueVector4DFlagged(e, "v4", Vector4D(1, 2, 3, 4)));
    EXPECT_TRUE(e->FindAttribute("v4")->IsFlagSet(FATTRIB_USERDEFINED));
    EXPECT_FALSE(SetValueMatrixFlagged(e, "f", KMatrix()));
    EXPECT_FALSE(SetValueVector2DFlagged(nullptr, "x", Vector2D()));
    CDmElement* made = CreateElementByTypeName<CDmElement>("DmElement", "made");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "made");
}

TEST_F(ElementTest, MemberArrayIsAnExternalAttribute) {
    CDmElement* e = Create();
    // The storage belongs to this member and the attribute refers to it, so edits made here show
    // up when the element is asked for the array.
    CDmMemberArray<float> values;
    values.Init(e, "values");
    ASSERT_NE(values.GetAttribute(), nullptr);
    EXPECT_TRUE(values.GetAttribute()->IsFlagSet(FATTRIB_EXTERNAL));
    values.Edit().AddToTail(1.0f);
    values.Edit().AddToTail(2.0f);
    values.Remove(0);
    ASSERT_EQ(values.Count(), 1);
    EXPECT_EQ(values[0], 2.0f);
    EXPECT_EQ(e->GetValuesFloatArray().Count(), 1);
    // The member dies with the test, so the element must go first.
    g_pDataModel->DestroyElement(e->GetHandle());
}

TEST_F(ElementTest, UndoGuardsRestoreAndReleaseOnce) {
    g_pDataModel->SetUndoEnabled(true);
    {
        CUndoSuspendGuard suspend;
        EXPECT_FALSE(g_pDataModel->IsUndoEnabled());
        suspend.Release();
        EXPECT_TRUE(g_pDataModel->IsUndoEnabled());
        // Sets the flag against the value the guard had saved, so a second restore would show up
        // as true.
        g_pDataModel->SetUndoEnabled(false);
        suspend.Release();  // already released: leaves the flag alone
        EXPECT_FALSE(g_pDataModel->IsUndoEnabled());
    }
    EXPECT_FALSE(g_pDataModel->IsUndoEnabled());
    CUndoScopeGuard scope("edit");
    scope.Release();
    scope.Release();

    // With undo on for an element in a file, edits still apply (no manager
    // keeps records yet) and destroying really destroys.
    g_pDataModel->SetUndoEnabled(true);
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/undo.dmx");
    CDmElement* e = Create("u", file);
    EXPECT_TRUE(g_pDataModel->IsUndoEnabledForElement(e));
    EXPECT_NE(e->SetValueInt("i", 4), nullptr);
    EXPECT_EQ(e->GetValueInt("i"), 4);
    // The handle is kept because e must not be used once the element is destroyed, while a stale
    // handle resolves to null.
    const DmElementHandle_t h = e->GetHandle();
    g_pDataModel->DestroyElement(h);
    EXPECT_EQ(g_pDataModel->GetElement(h), nullptr);
    g_pDataModel->SetUndoEnabled(false);
}

// Reference chains come from files: walks over a very long chain must not
// run out of stack.
TEST_F(ElementTest, WalksOverLongChainsUseNoDeepRecursion) {
    constexpr int kLength = 100000;
    std::vector<CDmElement*> chain;
    chain.reserve(kLength);
    for (int i = 0; i < kLength; ++i) {
        chain.push_back(Create("link"));
        if (i > 0) chain[i - 1]->SetValueElement("next", chain[i]);
    }
    CDmElement* head = chain.front();
    CDmElement* tail = chain.back();
    head->SetFlagRecursive(true, TD_ALL, 3);
    EXPECT_TRUE(tail->IsFlagSet(3));
    std::vector<ElementPathItem_t> path;
    ASSERT_TRUE(tail->FindReferringPath(head->GetHandle(), path, TD_ALL));
    // The tail is the start and is left out, so the path holds the other 99999 elements, with head
    // at its end.
    EXPECT_EQ(path.size(), size_t(kLength - 1));
    // The estimate for the element before the tail includes the tail, so the difference is the
    // cost of one link.
    const int one = chain[kLength - 2]->EstimateMemoryUsage(TD_ALL, nullptr) - tail->EstimateMemoryUsage(TD_ALL, nullptr);
    EXPECT_GT(one, 0);
    EXPECT_GT(g_pDataModel->EstimateMemoryUsage(head->GetHandle(), TD_ALL), kLength * 76);
    CDmElement* copy = Create("copy");
    head->CopyAttributesTo(copy, TD_ALL);
    // The chain has 100000 elements, copy is one more, and copying along "next" makes new elements
    // for the 99999 links behind head: 200000 together.
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 2 * kLength + 1 - 1);
    DestroyElementRecursive(copy);
    DestroyElementRecursive(head);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
}
