/*
 * Checks how element handles resolve over an element's life: slot reuse, ids reserved before their
 * element exists, file unload and reload, hiding, and moves caused by a change of id. It also
 * covers element factories, reference counts, purging and the walks along references. The model
 * checks a handle at each lookup, while a raw pointer dangles once its element is destroyed. The
 * tests therefore take handles and ids before any call that may destroy an element, and look the
 * element up again afterwards.
 */
#include "datamodel/dmehandle.h"
#include "dmtestutil.h"

namespace {

// A small element class, made through its own factory and pool.
class CDmeTestThing : public CDmElement {
    DECLARE_ELEMENT(CDmeTestThing, CDmElement)
public:
    void RegisterAttributes() override {
        // The base class must register first: a test below expects "name" to be the oldest
        // attribute, with "weight" added after it.
        BaseClass::RegisterAttributes();
        // Binds the attribute to the member by address, so the value is stored in the object
        // itself.
        AddExternalAttribute("weight", AT_FLOAT, &m_Weight);
    }
    float m_Weight = 0.0f;
};
// Adds nothing of its own. It gives the cast, inheritance depth and factory tree tests a class one
// level below CDmeTestThing.
class CDmeTestChild : public CDmeTestThing {
    DECLARE_ELEMENT(CDmeTestChild, CDmeTestThing)
};

}  // namespace

// The first argument becomes the type name that CreateElement is given as a string, and the macro
// also defines the helper g_CDmeTestThing_Helper that a test below uses.
IMPLEMENT_ELEMENT_FACTORY(DmeTestThing, CDmeTestThing)
IMPLEMENT_ELEMENT_FACTORY(DmeTestChild, CDmeTestChild)

using HandleTest = DataModelTest;

TEST_F(HandleTest, StaleHandleNeverResolvesAfterSlotReuse) {
    const DmElementHandle_t first = g_pDataModel->CreateElement("DmElement", "first");
    ASSERT_NE(first, DMELEMENT_HANDLE_INVALID);
    g_pDataModel->DestroyElement(first);
    EXPECT_EQ(g_pDataModel->GetElement(first), nullptr);
    // The freed index is reused; the serial differs.
    const DmElementHandle_t second = g_pDataModel->CreateElement("DmElement", "second");
    // The bits under the mask are the slot index. Equal index bits and an unequal handle mean that
    // the serial in the remaining bits has changed, which is how a stale handle is told from the
    // new one.
    EXPECT_EQ(uint32_t(second) & DMHANDLE_INDEX_MASK, uint32_t(first) & DMHANDLE_INDEX_MASK);
    EXPECT_NE(second, first);
    EXPECT_EQ(g_pDataModel->GetElement(first), nullptr);
    ASSERT_NE(g_pDataModel->GetElement(second), nullptr);
    EXPECT_STREQ(g_pDataModel->GetElement(second)->GetName(), "second");
}

TEST_F(HandleTest, BadHandlesResolveToNull) {
    Create();
    // One element is alive, so the table is not empty, and still none of these values may resolve.
    // On failure the offending value is printed.
    for (uint32_t h : {0xffffffffu, 0x1fffffu, 0x00200000u, 12345u})
        EXPECT_EQ(g_pDataModel->GetElement(DmElementHandle_t(h)), nullptr) << h;
    EXPECT_EQ(g_pDataModel->GetAttribute(DmAttributeHandle_t(0x1234567u)), nullptr);
}

TEST_F(HandleTest, PlaceholderBindsWhenElementWithIdIsCreated) {
    DmObjectId_t id;
    CreateUniqueId(&id);
    // Reserves a handle for an id that has no element yet. It resolves to null, but asking for the
    // same id again returns the same handle.
    const DmElementHandle_t reserved = g_pDataModel->FindOrCreateElementHandle(id);
    ASSERT_NE(reserved, DMELEMENT_HANDLE_INVALID);
    EXPECT_EQ(g_pDataModel->GetElement(reserved), nullptr);
    EXPECT_EQ(g_pDataModel->FindOrCreateElementHandle(id), reserved);

    // A reference taken before the element exists survives the binding.
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/a.dmx");
    CDmElement* holder = Create("holder", file);
    holder->SetValueElementHandle("target", reserved);

    // Passing the id makes creation fill the reserved handle instead of issuing a new one, so the
    // holder's attribute resolves without being set again.
    const DmElementHandle_t created = g_pDataModel->CreateElement("DmElement", "late", file, &id);
    EXPECT_EQ(created, reserved);
    CDmElement* late = g_pDataModel->GetElement(reserved);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(holder->GetValueElement<CDmElement>("target"), late);
    // The reference was counted while the handle was still a placeholder, and the record carries
    // over to the new element.
    EXPECT_EQ(late->ReferenceRecord().m_Referrers.size(), 1u);
}

TEST_F(HandleTest, UnloadKeepsReferredHandleAndReloadBindsIt) {
    const DmFileId_t a = g_pDataModel->FindOrCreateFileId("/tmp/a.dmx");
    const DmFileId_t b = g_pDataModel->FindOrCreateFileId("/tmp/b.dmx");
    CDmElement* inA = Create("inA", a);
    CDmElement* inB = Create("inB", b);
    // Copied out now, because inB points to a destroyed element once its file is unloaded.
    const DmObjectId_t idB = inB->GetId();
    const DmElementHandle_t hB = inB->GetHandle();
    inA->SetValueElementHandle("ref", hB);

    g_pDataModel->UnloadFile(b);
    EXPECT_FALSE(g_pDataModel->IsFileLoaded(b));
    EXPECT_EQ(g_pDataModel->GetElement(hB), nullptr);
    // The attribute keeps the handle value even though it resolves to null. That lets the creation
    // below, with the same id, reconnect it.
    EXPECT_EQ(inA->GetValueElementHandle("ref"), hB);

    EXPECT_EQ(g_pDataModel->CreateElement("DmElement", "inB again", b, &idB), hB);
    EXPECT_NE(g_pDataModel->GetElement(hB), nullptr);

    // Goes further than unloading: the elements of the file are destroyed and its name is
    // forgotten as well.
    g_pDataModel->RemoveFileId(b);
    EXPECT_EQ(g_pDataModel->GetElement(hB), nullptr);
    EXPECT_EQ(g_pDataModel->GetFileName(b), nullptr);
}

TEST_F(HandleTest, HiddenHandleStopsResolvingUntilMarkedValid) {
    CDmElement* e = Create();
    const DmElementHandle_t h = e->GetHandle();
    // Hiding does not destroy the element. The same pointer comes back after MarkHandleValid, and
    // the element count goes from 1 to 0 and back to 1.
    g_pDataModel->MarkHandleInvalid(h);
    EXPECT_EQ(g_pDataModel->GetElement(h), nullptr);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
    g_pDataModel->MarkHandleValid(h);
    EXPECT_EQ(g_pDataModel->GetElement(h), e);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 1);
}

TEST_F(HandleTest, FactoriesMakeTheirClassAndUnknownTypesArePlain) {
    CDmElement* thing = Create("t", DMFILEID_INVALID, "DmeTestThing");
    ASSERT_NE(thing, nullptr);
    EXPECT_NE(CastElement<CDmeTestThing>(thing), nullptr);
    // A cast succeeds for the element's own class or a base of it, and gives null for a derived
    // class.
    EXPECT_EQ(CastElement<CDmeTestChild>(thing), nullptr);
    EXPECT_NE(thing->FindTypedAttribute("weight", AT_FLOAT), nullptr);
    // "name" was made first, so it is last in the list.
    const CDmAttribute* last = thing->FirstAttribute();
    while (last->NextAttribute()) last = last->NextAttribute();
    EXPECT_STREQ(last->GetName(), "name");

    CDmElement* child = Create("c", DMFILEID_INVALID, "DmeTestChild");
    EXPECT_TRUE(child->IsA<CDmeTestThing>());
    // Depth counts the steps up to the given class: CDmeTestChild to CDmeTestThing is 1, and on to
    // CDmElement is 2.
    EXPECT_EQ(child->InheritanceDepth(CDmeTestThing::GetStaticTypeSymbol()), 1);
    EXPECT_EQ(child->InheritanceDepth(CDmElement::GetStaticTypeSymbol()), 2);

    // A type without a factory still gives an element. It is a plain one, but it keeps the
    // requested type name, so the name is not lost.
    CDmElement* unknown = Create("u", DMFILEID_INVALID, "DmeNoSuchType");
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown->GetTypeString(), "DmeNoSuchType");
    EXPECT_EQ(CastElement<CDmeTestThing>(unknown), nullptr);

    const int installed = g_pDataModel->GetFactoryCount();
    // Installing again must add nothing, so the factory count stays the same.
    InstallElementFactories();
    EXPECT_EQ(g_pDataModel->GetFactoryCount(), installed);
}

TEST_F(HandleTest, ChildrenListedInNameOrder) {
    CDmElementFactoryHelper* thing = nullptr;
    for (CDmElementFactoryHelper* n = CDmElementFactoryHelper::GetFactoryList(); n; n = n->GetNext())
        if (std::string(n->GetTypeName()) == "DmeTestThing") thing = n;
    ASSERT_NE(thing, nullptr);
    // Helpers form a tree that follows the class hierarchy, so the factory of a derived class is
    // found below that of its base.
    ASSERT_NE(thing->GetFirstChild(), nullptr);
    EXPECT_STREQ(thing->GetFirstChild()->GetTypeName(), "DmeTestChild");
}

TEST_F(HandleTest, DuplicateFactoryWarnsAndReplaces) {
    // Static, because the model is handed a pointer to it that must outlast this scope.
    static CDmElementFactoryDefault replacement("DmeTestThing");
    g_pDataModel->AddElementFactory(g_pDataModel->GetSymbol("DmeTestThing"), &replacement);
    EXPECT_NE(log.text.find("Factory for element type 'DmeTestThing' already exists"), std::string::npos);
    EXPECT_EQ(g_pDataModel->FindElementFactory("DmeTestThing"), &replacement);
    // Put the real one back for later tests.
    extern CDmElementFactoryHelper g_CDmeTestThing_Helper;
    // The factory table outlives this test, so without this line later tests would get plain
    // elements for DmeTestThing.
    g_pDataModel->AddElementFactory(g_pDataModel->GetSymbol("DmeTestThing"), g_CDmeTestThing_Helper.GetFactory());
}

TEST_F(HandleTest, ElementHandleMemberAcceptsOnlyItsClassAndCounts) {
    CDmElement* plain = Create();
    CDmElement* thing = Create("t", DMFILEID_INVALID, "DmeTestThing");
    CDmeHandle<CDmeTestThing> handle;
    // An element of the wrong class is refused and the handle stays invalid. A matching one is
    // accepted and counted under DMREF_HANDLE until Reset.
    handle.Set(plain->GetHandle());
    EXPECT_EQ(handle.GetHandle(), DMELEMENT_HANDLE_INVALID);
    handle.Set(thing->GetHandle());
    EXPECT_EQ(handle.Get(), thing);
    EXPECT_EQ(thing->ReferenceRecord().m_nRefCount[DMREF_HANDLE], 1);
    handle.Reset();
    EXPECT_EQ(thing->ReferenceRecord().m_nRefCount[DMREF_HANDLE], 0);
}

TEST_F(HandleTest, StrongHandleKeepsFileElementThroughPurge) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/purge.dmx");
    CDmElement* root = Create("root", file);
    // Being the root of its file keeps this element through the purge although nothing refers to
    // it.
    g_pDataModel->SetFileRoot(file, root->GetHandle());
    CDmElement* kept = Create("kept", file);
    CDmElement* loose = Create("loose", file);
    root->SetValueElement("child", loose);
    CDmStrongHandle strong(kept->GetHandle());
    const DmElementHandle_t hLoose = loose->GetHandle();
    // Once held and released, an element without referrers is garbage.
    g_pDataModel->AddElementRef(hLoose, DMREF_WEAK);
    g_pDataModel->ReleaseElementRef(hLoose, DMREF_WEAK);
    // Gives kept the same treatment as loose, so the strong handle is the one thing that saves it.
    g_pDataModel->AddElementRef(kept->GetHandle(), DMREF_WEAK);
    g_pDataModel->ReleaseElementRef(kept->GetHandle(), DMREF_WEAK);
    root->SetValueElement("child", nullptr);  // loose loses its only referrer

    g_pDmElementFramework->ReturnToEdit();  // applies the pending purge
    EXPECT_EQ(g_pDataModel->GetElement(hLoose), nullptr);
    EXPECT_NE(g_pDataModel->GetElement(root->GetHandle()), nullptr);
    EXPECT_NE(g_pDataModel->GetElement(strong.GetHandle()), nullptr);
}

TEST_F(HandleTest, ReferringPathAndCollectReferrers) {
    // c -> b -> a: the path from a to c lists b first, then c.
    CDmElement* a = Create("a");
    CDmElement* b = Create("b");
    CDmElement* c = Create("c");
    b->SetValueElement("down", a);
    c->SetValueElement("down", b);
    std::vector<ElementPathItem_t> path;
    // The search climbs from an element to those that refer to it. The starting element is not
    // part of the path, so two steps give two items.
    ASSERT_TRUE(a->FindReferringPath(c->GetHandle(), path, TD_ALL));
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].hElement, b->GetHandle());
    EXPECT_EQ(path[1].hElement, c->GetHandle());

    std::vector<CDmElement*> referrers;
    CollectReferencingElements(referrers, a);
    ASSERT_EQ(referrers.size(), 1u);
    EXPECT_EQ(referrers[0], b);
    // The name is that of the referring attribute, not of an element: b refers to a through
    // "down", and nothing does through "up".
    EXPECT_EQ(FindReferencingElementByName(a, "down"), b);
    EXPECT_EQ(FindReferencingElementByName(a, "up"), nullptr);
}

TEST_F(HandleTest, RecursiveWalksTerminateOnCycles) {
    CDmElement* a = Create("a");
    CDmElement* b = Create("b");
    a->SetValueElement("next", b);
    // Closes the loop a -> b -> a. Each recursive call below has to notice elements it has already
    // visited, or it would not return.
    b->SetValueElement("next", a);
    a->SetFlagRecursive(true, TD_ALL, 5);
    EXPECT_TRUE(a->IsFlagSet(5));
    EXPECT_TRUE(b->IsFlagSet(5));
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/move.dmx");
    a->SetFileIdRecursive(file);
    EXPECT_EQ(b->GetFileId(), file);
    EXPECT_EQ(g_pDataModel->NumElementsInFile(file), 2);
    // Taken before the destruction, since a and b can't be used to ask for their handles
    // afterwards.
    const DmElementHandle_t ha = a->GetHandle(), hb = b->GetHandle();
    DestroyElementRecursive(a);
    EXPECT_EQ(g_pDataModel->GetElement(ha), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(hb), nullptr);
}

TEST_F(HandleTest, FileTableAndIds) {
    EXPECT_EQ(g_pDataModel->FindOrCreateFileId(""), DMFILEID_INVALID);
    const DmFileId_t f = g_pDataModel->FindOrCreateFileId("/abs/x.dmx");
    EXPECT_EQ(g_pDataModel->FindFileId("/abs/x.dmx"), f);
    EXPECT_STREQ(g_pDataModel->GetFileName(f), "/abs/x.dmx");
    EXPECT_EQ(g_pDataModel->GetFileRoot(f), DMELEMENT_HANDLE_INVALID);
    g_pDataModel->RemoveFileId(f);
    EXPECT_EQ(g_pDataModel->FindFileId("/abs/x.dmx"), DMFILEID_INVALID);
    const DmFileId_t again = g_pDataModel->FindOrCreateFileId("/abs/x.dmx");
    EXPECT_NE(again, f);  // same slot, new serial
    EXPECT_EQ(g_pDataModel->GetFileName(f), nullptr);

    CDmElement* e = Create();
    DmObjectId_t fresh;
    CreateUniqueId(&fresh);
    const DmElementHandle_t h = e->GetHandle();
    // Moving to an unused id keeps the handle, and a lookup by the new id finds it.
    EXPECT_EQ(g_pDataModel->ChangeElementId(h, e->GetId(), fresh), h);
    EXPECT_EQ(g_pDataModel->FindElement(fresh), h);
    CDmElement* other = Create();
    // The id now belongs to a live element, so the change is refused and other keeps its own id
    // and handle.
    EXPECT_EQ(g_pDataModel->ChangeElementId(other->GetHandle(), other->GetId(), fresh), DMELEMENT_HANDLE_INVALID);

    // Taking the id of a placeholder moves the element into its handle.
    DmObjectId_t wanted;
    CreateUniqueId(&wanted);
    const DmElementHandle_t reserved = g_pDataModel->FindOrCreateElementHandle(wanted);
    CDmElement* holder = Create("holder");
    holder->SetValueElementHandle("ref", reserved);
    const DmElementHandle_t oldHandle = other->GetHandle();
    // The id belongs to a placeholder here, so the call succeeds with a different handle. Callers
    // must go on with the returned one, as the old handle stops resolving.
    EXPECT_EQ(g_pDataModel->ChangeElementId(oldHandle, other->GetId(), wanted), reserved);
    EXPECT_EQ(g_pDataModel->GetElement(oldHandle), nullptr);
    EXPECT_EQ(holder->GetValueElement<CDmElement>("ref"), other);
    EXPECT_EQ(g_pDataModel->FindElement(wanted), reserved);
}
