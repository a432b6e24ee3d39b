// Attachments, components, transform lists, transform controls and rigs.
#include "elements/scene/attachment.h"
#include "elements/scene/component.h"
#include "elements/scene/rig.h"
#include "elements/scene/transformcontrol.h"
#include "elements/scene/transformlist.h"
#include "scenemath.h"
#include "scenetestutil.h"

using ScenePartsTest = SceneElementTest;

// A component's equality is tested from the base class up: kind first, then the count, then the
// complete flag of the indexed kind.
TEST_F(ScenePartsTest, ComponentsCompareByKindCountAndCompleteness) {
    CDmeComponent* a = CreateTypedElement<CDmeComponent>("a");
    CDmeComponent* b = CreateTypedElement<CDmeComponent>("b");
    EXPECT_EQ(a->GetComponentType(), -1);
    // A new component has no kind, -1, and counts nothing, so two new ones are equal.
    EXPECT_EQ(a->Count(), 0);
    EXPECT_TRUE(a->IsEqual(b));
    a->SetComponentType(7);
    EXPECT_TRUE(a->IsEqual(b)) << "out-of-range kinds count as -1";
    a->SetComponentType(1);
    EXPECT_FALSE(a->IsEqual(b));
    EXPECT_FALSE(a->IsEqual(nullptr));

    auto* s = CreateTypedElement<CDmeSingleIndexedComponent>("s");
    auto* t = CreateTypedElement<CDmeSingleIndexedComponent>("t");
    s->SetComplete(true);
    s->SetCompleteCount(5);
    t->SetComplete(true);
    t->SetCompleteCount(5);
    // While the complete flag is set the count comes from the complete count, so the one listed
    // index leaves it at 5 and s still equals t, whose list is empty.
    s->Components().Edit().AddToTail(3);
    EXPECT_EQ(s->Count(), 5);
    EXPECT_TRUE(s->IsEqual(t));
    t->SetComplete(false);
    // Without the flag the listed indices count, and t has none.
    EXPECT_EQ(t->Count(), 0);
    EXPECT_FALSE(s->IsEqual(t));

    // A valid kind is set before Clear to show that Clear empties the indices, weights and
    // complete state but keeps the kind.
    s->SetComponentType(1);
    s->Weights().Edit().AddToTail(0.5f);
    s->Clear();
    EXPECT_FALSE(s->IsComplete());
    EXPECT_EQ(s->GetCompleteCount(), 0);
    EXPECT_EQ(s->Components().Count(), 0);
    EXPECT_EQ(s->Weights().Count(), 0);
    EXPECT_EQ(s->GetComponentType(), 1);
}

TEST_F(ScenePartsTest, TransformListEntriesAndControlFrames) {
    CDmeTransformList* list = CreateTypedElement<CDmeTransformList>("list");
    CDmeTransform* t = CreateTypedElement<CDmeTransform>("t");
    list->AddTransform(t);
    // Resets the element type of the array so that a plain DmElement can be appended beside the
    // transform.
    list->FindAttribute("transforms")->SetElementTypeSymbol(CUtlSymbolLarge());
    CDmArrayAttributeOp<DmElementHandle_t> entries(list->FindAttribute("transforms"));
    entries.AddToTail(Create("DmElement")->GetHandle());
    EXPECT_EQ(list->TransformAt(0), t);
    // Index 1 holds an element, but not a transform; 2 and -1 lie outside the list. All three read
    // as null, so a caller can't tell them apart.
    EXPECT_EQ(list->TransformAt(1), nullptr);
    EXPECT_EQ(list->TransformAt(2), nullptr);
    EXPECT_EQ(list->TransformAt(-1), nullptr);

    CDmeTransformControl* control = CreateTypedElement<CDmeTransformControl>("c");
    matrix3x4_t m;
    // The outputs start with values that are not the identity, so a getter that left them
    // untouched would fail the checks below.
    Quaternion q1(1, 1, 1, 0), q2(1, 1, 1, 0);
    Vector p(1, 1, 1);
    control->GetFrameMatrix(m);
    control->GetFrameRotation(q1);
    control->GetFrameRotation2(q2);
    control->GetFramePosition(p);
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    ExpectMatrixNear(m, identity, 0.0f);
    EXPECT_EQ(q1.w, 1.0f);
    EXPECT_EQ(q2.x, 0.0f);
    ExpectVectorNear(p, Vector(), 0.0f);
    // A control without a channel still gives an identity frame, and reports the missing channel
    // element as null.
    EXPECT_EQ(control->GetOrientationChannelElement(), nullptr);
    EXPECT_EQ(CastToDmeTransformControl(control), control);
    // The cast helper checks the class of the element and passes null through, so callers need no
    // check of their own before it.
    EXPECT_EQ(CastToDmeTransformControl(t), nullptr);
    EXPECT_EQ(CastToDmeTransformControl(nullptr), nullptr);
}

TEST_F(ScenePartsTest, AttachmentsAndRigsKeepTheirAttributesThroughAFile) {
    CDmeRig* rig = CreateTypedElement<CDmeRig>("rig");
    auto* elements = CreateTypedElement<CDmeRigAnimSetElements>("set");
    CDmeAttachment* attachment = CreateTypedElement<CDmeAttachment>("att");
    attachment->SetRigid(true);
    elements->ElementList().AddToTail(attachment);
    // Group names are stored as symbols of the data model, hence the lookup through GetString
    // after reading.
    elements->HiddenGroups().Edit().AddToTail(g_pDataModel->GetSymbol("hidden"));
    rig->AnimSetList().AddToTail(elements);

    // The rig is written to text and read back while the originals still exist. The read replaces
    // elements of the same ids, so rig, elements and attachment must not be used after this line.
    CDmeRig* read = CastElement<CDmeRig>(Read(Write("keyvalues2", rig), "keyvalues2", "/tmp/scenepartstest/r.dmx"));
    ASSERT_NE(read, nullptr);
    // Fatal checks guard each step down from rig to set to attachment, since the next step indexes
    // or dereferences the result.
    ASSERT_EQ(read->AnimSetList().Count(), 1);
    CDmeRigAnimSetElements* readSet = read->AnimSetList()[0];
    ASSERT_NE(readSet, nullptr);
    EXPECT_STREQ(g_pDataModel->GetString(readSet->HiddenGroups()[0]), "hidden");
    CDmeAttachment* readAttachment = CastElement<CDmeAttachment>(readSet->ElementList()[0]);
    ASSERT_NE(readAttachment, nullptr);
    EXPECT_TRUE(readAttachment->IsRigid());
    // These two were not set before writing, so they show that the defaults come through the file
    // as well.
    EXPECT_FALSE(readAttachment->IsWorldAligned());
    EXPECT_TRUE(readAttachment->IsVisible());
}
