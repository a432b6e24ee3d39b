// Member holders: defaults, flags and accepted types as RegisterAttributes
// binds them, and owned sub-elements through creation, files and sharing.
#include <string>

#include "elements/scene/elementholders.h"
#include "elements/scene/shape.h"
#include "scenetestutil.h"

namespace {

// Has one member for each way of binding: values with defaults and flags, elements accepted by
// class or by type name, and an element array. The first test reads the effects of
// RegisterAttributes from it.
class CTestHolderThing : public CDmElement {
    DECLARE_ELEMENT(CTestHolderThing, CDmElement)
public:
    void RegisterAttributes() override {
        BaseClass::RegisterAttributes();
        m_Count.Init(this, "count", 7);
        // The one member here with the callback flag, so a change to it is what the counter below
        // records.
        m_Scale.Init(this, "scale", 1.5f, FATTRIB_HAS_CALLBACK);
        m_Label.Init(this, "label", "default text");
        m_Locked.Init(this, "locked", 3, FATTRIB_READONLY);
        m_Shape.Init(this, "shape");
        // No factory exists under this name, so there is no type to check against and the
        // attribute takes any element.
        m_Later.Init(this, "later", "DmeNotBuiltYet");
        m_Named.Init(this, "named", "DmeShape");
        m_Shapes.Init(this, "shapes");
    }
    void NotifyAttributeChanged(CDmAttribute*) override { ++changes; }

    CDmMemberVar<int> m_Count;
    CDmMemberVar<float> m_Scale;
    CDmMemberVar<CUtlSymbolLarge> m_Label;
    CDmMemberVar<int> m_Locked;
    CDmMemberElement<CDmeShape> m_Shape;
    CDmMemberElement<> m_Later;
    CDmMemberElement<> m_Named;
    CDmMemberElementArray<CDmeShape> m_Shapes;
    int changes = 0;
};

// Owns a shape, as a dag owns its transform.
class CTestOwnerThing : public CDmElement {
    DECLARE_ELEMENT(CTestOwnerThing, CDmElement)
public:
    void RegisterAttributes() override {
        BaseClass::RegisterAttributes();
        // Creating the owner in code also creates the shape, so a new owner accounts for two
        // elements.
        m_Part.InitOwned(this, "part");
    }
    void ReleaseAttributes() override {
        // The part goes first, while the attribute holding its handle is still there; the base
        // class releases the attributes afterwards. A part that another element also refers to is
        // left alive.
        m_Part.DestroyOwnedIfUnshared();
        BaseClass::ReleaseAttributes();
    }
    CDmMemberElement<CDmeShape> m_Part;
};

constexpr const char* kFile = "/tmp/elementholderstest/a.dmx";

}  // namespace

IMPLEMENT_ELEMENT_FACTORY(TestHolderThing, CTestHolderThing)
IMPLEMENT_ELEMENT_FACTORY(TestOwnerThing, CTestOwnerThing)

using ElementHoldersTest = SceneElementTest;

TEST_F(ElementHoldersTest, InitBindsDefaultsFlagsAndTheAcceptedType) {
    auto* thing = static_cast<CTestHolderThing*>(Create("TestHolderThing"));
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->GetValueInt("count"), 7);
    EXPECT_EQ(thing->m_Scale.Get(), 1.5f);
    EXPECT_STREQ(thing->GetValueString("label"), "default text");
    EXPECT_STREQ(thing->m_Label.GetString(), "default text");
    EXPECT_EQ(thing->changes, 0) << "defaults are set before the element hears changes";

    EXPECT_TRUE(thing->m_Locked.GetAttribute()->IsFlagSet(FATTRIB_READONLY));
    EXPECT_EQ(thing->m_Locked.Get(), 3) << "the default goes in before the read-only flag";
    // Set reports the refusal by returning false; the default of 3 got in because it was stored
    // before the flag.
    EXPECT_FALSE(thing->m_Locked.Set(4));
    EXPECT_TRUE(thing->m_Count.Set(8));
    EXPECT_EQ(thing->changes, 0) << "no owner-notification flag on count";
    EXPECT_TRUE(thing->m_Scale.Set(2.0f));
    EXPECT_EQ(thing->changes, 1);

    CDmElement* plain = Create("DmElement");
    CDmElement* shape = Create("DmeShape");
    CDmElement* unbuilt = Create("DmeNotBuiltYet");
    CDmAttribute* const byClass = thing->m_Shape.GetAttribute();
    CDmAttribute* const notBuilt = thing->m_Later.GetAttribute();
    CDmAttribute* const byName = thing->m_Named.GetAttribute();
    const struct {
        const char* what;
        CDmAttribute* attribute;
        CDmElement* element;
        bool accepted;
    } cases[] = {
        {"a class refuses other types", byClass, plain, false},
        {"a class takes its own", byClass, shape, true},
        {"a type not built yet takes anything", notBuilt, plain, true},
        {"... also an element of that type name", notBuilt, unbuilt, true},
        {"an installed type by name is enforced", byName, plain, false},
        {"... and takes its own", byName, shape, true},
    };
    for (const auto& c : cases) {
        // Emptied before each case, so that a handle accepted earlier cannot pass for the result
        // of this one. After a refusal the attribute must still be empty.
        c.attribute->SetValueElementHandle(DMELEMENT_HANDLE_INVALID);
        EXPECT_EQ(c.attribute->SetValueElement(c.element), c.accepted) << c.what;
        EXPECT_EQ(c.attribute->GetValueElementHandle() == c.element->GetHandle(), c.accepted) << c.what;
    }
    // The last element tried on this attribute was the shape, so the typed holder must now return
    // it.
    EXPECT_EQ(thing->m_Shape.GetElement(), shape);

    // A refused element gives -1 and takes no slot, which is why the shape added next lands at
    // index 0.
    EXPECT_EQ(thing->m_Shapes.AddToTail(plain), -1);
    EXPECT_EQ(thing->m_Shapes.AddToTail(shape), 0);
    EXPECT_EQ(thing->m_Shapes.Count(), 1);
    EXPECT_EQ(thing->m_Shapes[0], shape);
    EXPECT_EQ(thing->m_Shapes.Find(shape), 0);
}

TEST_F(ElementHoldersTest, CodeMadeOwnerHoldsOneCopiedAlongElement) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId(kFile);
    auto* owner = static_cast<CTestOwnerThing*>(Create("TestOwnerThing", "owner", file));
    ASSERT_NE(owner, nullptr);
    CDmeShape* part = owner->m_Part.GetElement();
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->GetName(), "unnamed");
    // The part joins the owner's file, so it is saved and removed together with the owner.
    EXPECT_EQ(part->GetFileId(), file);
    EXPECT_TRUE(owner->m_Part.GetAttribute()->IsFlagSet(FATTRIB_MUSTCOPY));
    // The owner and its part, nothing else.
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 2);

    g_pDataModel->DestroyElement(owner->GetHandle());
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0) << "the owner's release destroys what it owns";
}

// Removing the file destroys the owner, whose release destroys the owned
// element further down the file's list; reading makes no second one.
TEST_F(ElementHoldersTest, SavedRemovedAndReadAgainTheFileKeepsItsElements) {
    for (const char* encoding : {"binary", "keyvalues2"}) {
        SCOPED_TRACE(encoding);
        const DmFileId_t file = g_pDataModel->FindOrCreateFileId(kFile);
        CDmElement* root = Create("DmElement", "root", file);
        for (int i = 0; i < 3; ++i)
            root->SetValueElement(("owner" + std::to_string(i)).c_str(), Create("TestOwnerThing", "owner", file));
        // One root, three owners and three parts: 1 + 3 + 3 = 7.
        EXPECT_EQ(g_pDataModel->NumElementsInFile(file), 7);
        const std::string bytes = Write(encoding, root);
        g_pDataModel->RemoveFileId(file);
        EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);

        CDmElement* read = Read(bytes, encoding, kFile);
        ASSERT_NE(read, nullptr);
        // The file id is looked up again because the old one was removed. If reading also made
        // default parts, the count would be 10 instead of 7.
        EXPECT_EQ(g_pDataModel->NumElementsInFile(g_pDataModel->FindFileId(kFile)), 7);
        auto* owner = GetElement<CTestOwnerThing>(read->GetValueElementHandle("owner1"));
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(owner->m_Part.GetElement(), nullptr);
        // Equal bytes show that a round trip changes neither the contents nor the order of the
        // elements.
        EXPECT_EQ(Write(encoding, read), bytes);
        // Leaves the model empty, so that the counts hold again for the next encoding.
        g_pDataModel->RemoveFileId(g_pDataModel->FindFileId(kFile));
    }
}

TEST_F(ElementHoldersTest, PurgingAnUnreferencedOwnerTakesItsElementOnce) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId(kFile);
    for (int i = 0; i < 2; ++i) {
        CDmElement* owner = Create("TestOwnerThing", "owner", file);
        // Taking a reference and giving it back leaves the owner with none, which makes it a
        // candidate for the purge checked below.
        g_pDataModel->AddElementRef(owner->GetHandle(), DMREF_WEAK);
        g_pDataModel->ReleaseElementRef(owner->GetHandle(), DMREF_WEAK);
    }
    ASSERT_TRUE(g_pDataModel->MayHaveUnreferencedElements());
    g_pDataModel->RemoveUnreferencedElements();
    // Each owner's release destroys its part while the purge is still running, so the purge must
    // cope with elements that vanish before it gets to them.
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
}

TEST_F(ElementHoldersTest, ASharedElementOutlivesTheFirstOwner) {
    auto* first = static_cast<CTestOwnerThing*>(Create("TestOwnerThing", "first"));
    auto* second = static_cast<CTestOwnerThing*>(Create("TestOwnerThing", "second"));
    // Frees the second owner's own part, so that its attribute can take the first one's without
    // leaving a stray element. Three remain: two owners and one part.
    second->m_Part.DestroyOwnedIfUnshared();
    EXPECT_EQ(second->m_Part.GetHandle(), DMELEMENT_HANDLE_INVALID);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 3);
    const DmElementHandle_t shared = first->m_Part.GetHandle();
    ASSERT_TRUE(second->m_Part.Set(shared));

    // The first owner's release finds the part still referred to by the second, so it leaves it
    // alone.
    g_pDataModel->DestroyElement(first->GetHandle());
    EXPECT_NE(g_pDataModel->GetElement(shared), nullptr);
    EXPECT_EQ(second->m_Part.GetElement(), g_pDataModel->GetElement(shared));

    // Now no other element refers to the part, so this release destroys it and the model ends up
    // empty.
    g_pDataModel->DestroyElement(second->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(shared), nullptr);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
}
