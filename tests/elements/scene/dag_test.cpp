// Dags, transforms and joints: world matrices through the override rules,
// the parent found by referrers, owned transforms, and walks that end on
// looping files.
#include "elements/scene/dag.h"

#include "elements/scene/dmeoperator.h"
#include "elements/scene/joint.h"
#include "elements/scene/referencelookups.h"
#include "elements/scene/transform.h"
#include "scenemath.h"
#include "scenetestutil.h"

namespace {

// Hears the changes of the transform it refers to.
class CTestTransformWatcher : public CDmElement {
    DECLARE_ELEMENT(CTestTransformWatcher, CDmElement)
public:
    void RegisterAttributes() override {
        BaseClass::RegisterAttributes();
        // Binding the member to an attribute makes the watcher a referrer of the transform it is
        // set to, which is the path change notices take.
        m_Watched.Init(this, "watched");
    }
    void NotifyAttributeChanged(CDmAttribute*) override { ++heard; }
    CDmMemberElement<CDmeTransform> m_Watched;
    int heard = 0;
};

}  // namespace

// Registers the class under the type name by which the data model can create it.
IMPLEMENT_ELEMENT_FACTORY(TestTransformWatcher, CTestTransformWatcher)

class DagTest : public SceneElementTest {
protected:
    CDmeDag* MakeDag(const char* name, const Vector& position = Vector(), const Quaternion& q = Quaternion(),
                     const char* type = "DmeDag") {
        // Creating by type name lets the same helper make derived dags such as joints.
        CDmeDag* dag = CreateElementByTypeName<CDmeDag>(type, name);
        EXPECT_NE(dag, nullptr);
        // EXPECT_NE does not stop the helper, so a dag that could not be made is skipped here and
        // null is returned.
        if (dag && dag->GetTransform()) {
            dag->GetTransform()->SetPosition(position);
            dag->GetTransform()->SetOrientation(q);
        }
        return dag;
    }
    static void SetOverride(CDmeDag* dag, CDmeDag* over, bool pos, bool rot) {
        // The override is set through plain attributes by name, the same data a file would carry.
        dag->SetValueElement("overrideParent", over);
        dag->SetValueBool("overridePos", pos);
        dag->SetValueBool("overrideRot", rot);
    }
    static matrix3x4_t World(const CDmeDag* dag) {
        matrix3x4_t m;
        dag->ComputeWorldMatrix(m);
        return m;
    }
};

TEST_F(DagTest, ARootIsItsTransformAndIdentityWithoutOne) {
    CDmeDag* dag = MakeDag("root", Vector(1, 2, 3), AxisAngle(Vector(0, 1, 0), 30));
    ASSERT_NE(dag->GetTransform(), nullptr);
    EXPECT_TRUE(dag->IsVisible());
    EXPECT_FALSE(dag->IsOverrideDisabled());
    matrix3x4_t local;
    dag->GetTransform()->GetMatrix(local);
    ExpectMatrixNear(World(dag), local, 0.0f);

    dag->SetTransform(nullptr);
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    ExpectMatrixNear(World(dag), identity, 0.0f);
    dag->SetWorldMatrix(local);  // nothing to write into
    // SetWorldMatrix does not create a transform for a dag that has none.
    EXPECT_EQ(dag->GetTransform(), nullptr);
}

TEST_F(DagTest, GetMatrixUsesTheQuaternionAsStored) {
    CDmeTransform* t = CreateTypedElement<CDmeTransform>("t");
    t->SetOrientation(Quaternion(1, 0, 0, 1));  // length sqrt(2)
    matrix3x4_t m;
    t->GetMatrix(m);
    // The usual formulas are applied without normalizing: 1 - 2 * (x*x + z*z) = -1 and 2 * (y*z -
    // x*w) = -2. A normalized quaternion would be a 90 degree turn about x, giving 0 and -1.
    EXPECT_FLOAT_EQ(m[1][1], -1.0f);
    EXPECT_FLOAT_EQ(m[1][2], -2.0f);
    EXPECT_FLOAT_EQ(m[2][1], 2.0f);
}

TEST_F(DagTest, ChildWorldIsParentTimesLocal) {
    CDmeDag* parent = MakeDag("parent", Vector(1, 0, 0), Rz(90));
    CDmeDag* child = MakeDag("child", Vector(1, 0, 0));
    parent->AddChild(child);
    EXPECT_EQ(child->GetParent(), parent);
    // The parent's quarter turn takes the child's (1, 0, 0) to (0, 1, 0), and the parent's
    // position (1, 0, 0) is added to that.
    ExpectVectorNear(Mat34_GetOrigin(World(child)), Vector(1, 1, 0));
    matrix3x4_t parentSide;
    child->GetParentWorldMatrix(parentSide);
    ExpectMatrixNear(parentSide, World(parent));
}

TEST_F(DagTest, OverridePositionTakesTheOverrideDagsPlace) {
    CDmeDag* parent = MakeDag("parent", Vector(0, 0, 0), Rz(90));
    CDmeDag* over = MakeDag("over", Vector(10, 0, 0));
    const Quaternion local = AxisAngle(Vector(1, 0, 0), 30);
    CDmeDag* child = MakeDag("child", Vector(1, 2, 3), local);
    parent->AddChild(child);
    SetOverride(child, over, true, false);

    const matrix3x4_t world = World(child);
    // The offset (1, 2, 3) is added to the override dag's (10, 0, 0) without the parent's quarter
    // turn: the whole position goes through the override's matrix. Only the rotation still comes
    // from the parent.
    ExpectVectorNear(Mat34_GetOrigin(world), Vector(11, 2, 3));
    ExpectRotationNear(RotationOf(world), Quat_Multiply(Rz(90), local));

    // The flags start as the opposite of what is expected, so the call has to write both of them.
    bool pos = false, rot = true;
    EXPECT_EQ(child->GetOverrideParent(pos, rot), over);
    EXPECT_TRUE(pos);
    EXPECT_FALSE(rot);
    matrix3x4_t positionParent;
    child->GetPositionParentMatrix(positionParent);
    ExpectMatrixNear(positionParent, MatrixOf(Quaternion(), Vector(10, 0, 0)));
}

TEST_F(DagTest, OverrideRotationTakesTheOverrideDagsRotation) {
    CDmeDag* parent = MakeDag("parent", Vector(1, 0, 0));
    CDmeDag* over = MakeDag("over", Vector(5, 5, 5), Rz(90));
    CDmeDag* child = MakeDag("child", Vector(1, 0, 0));
    parent->AddChild(child);
    SetOverride(child, over, false, true);
    const matrix3x4_t world = World(child);
    // The origin stays with the parent at (1, 0, 0), but the child's offset is turned by the
    // override's rotation, so (1, 0, 0) adds (0, 1, 0).
    ExpectVectorNear(Mat34_GetOrigin(world), Vector(1, 1, 0));
    ExpectRotationNear(RotationOf(world), Rz(90));

    // Both: the override dag is the whole parent side.
    SetOverride(child, over, true, true);
    // The override's position plus the turned offset: (5, 5, 5) + (0, 1, 0).
    ExpectVectorNear(Mat34_GetOrigin(World(child)), Vector(5, 6, 5));
    // Neither: as without an override.
    SetOverride(child, over, false, false);
    ExpectVectorNear(Mat34_GetOrigin(World(child)), Vector(2, 0, 0));
    bool pos = true, rot = true;
    // With neither flag set the override dag isn't reported, although the attribute still refers
    // to it.
    EXPECT_EQ(child->GetOverrideParent(pos, rot), nullptr);
}

TEST_F(DagTest, DisableOverrideIgnoresTheOverrideAndIsNotSaved) {
    CDmeDag* parent = MakeDag("parent", Vector(1, 0, 0));
    CDmeDag* over = MakeDag("over", Vector(5, 5, 5), Rz(90));
    CDmeDag* child = MakeDag("child", Vector(1, 0, 0));
    parent->AddChild(child);
    SetOverride(child, over, true, true);
    child->SetDisableOverride(true);
    ExpectVectorNear(Mat34_GetOrigin(World(child)), Vector(2, 0, 0));
    bool pos = true, rot = true;
    EXPECT_EQ(child->GetOverrideParent(pos, rot), nullptr);
    // A disabled override clears both output flags as well as returning null.
    EXPECT_FALSE(pos || rot);

    CDmElement* read = Read(Write("binary", parent), "binary", "/tmp/dagtest/disable.dmx");
    ASSERT_NE(read, nullptr);
    CDmeDag* readChild = CastElement<CDmeDag>(read)->GetChild(0);
    ASSERT_NE(readChild, nullptr);
    EXPECT_FALSE(readChild->IsOverrideDisabled());
    EXPECT_TRUE(readChild->FindAttribute("overrideParent")->IsFlagSet(FATTRIB_NEVERCOPY))
        << "resolved after the read";
    // The override works again after the read, so the reference was saved and only the switch that
    // disables it was dropped.
    ExpectVectorNear(Mat34_GetOrigin(World(readChild)), Vector(5, 6, 5));
}

TEST_F(DagTest, SetWorldMatrixRoundTripsUnderARotatedParent) {
    CDmeDag* parent = MakeDag("parent", Vector(1, 2, 3), AxisAngle(Vector(0.6f, 0.8f, 0), 40));
    CDmeDag* child = MakeDag("child");
    parent->AddChild(child);
    const matrix3x4_t wanted = MatrixOf(AxisAngle(Vector(0, 0.6f, 0.8f), 123), Vector(-4, 5, 6));
    // The parent is turned and moved, so the wanted matrix can't be stored as it is: the local
    // transform has to undo the parent side first.
    child->SetWorldMatrix(wanted);
    ExpectMatrixNear(World(child), wanted);
}

TEST_F(DagTest, TheFirstChildrenReferrerIsTheParent) {
    CDmeDag* a = MakeDag("a");
    CDmeDag* b = MakeDag("b");
    CDmeDag* grand = MakeDag("grand");
    CDmeDag* shared = MakeDag("shared");
    grand->AddChild(a);
    a->AddChild(shared);
    b->AddChild(shared);
    // Both a and b list the dag as a child; a did so first and therefore counts as its parent.
    EXPECT_EQ(shared->GetParent(), a);
    EXPECT_TRUE(grand->IsAncestorOf(shared));
    EXPECT_TRUE(b->IsAncestorOf(shared) == false) << "only the first referrer is the parent";
    // A dag is not its own ancestor here, and a null argument gives false.
    EXPECT_FALSE(shared->IsAncestorOf(shared));
    EXPECT_FALSE(grand->IsAncestorOf(nullptr));
    EXPECT_FALSE(shared->IsAncestorOf(grand));

    // A shape reference is no parent, but any-name lookups see it.
    CDmeDag* holder = MakeDag("holder");
    CDmeDag* asShape = MakeDag("asShape");
    holder->SetValueElement("extra", asShape);
    EXPECT_EQ(asShape->GetParent(), nullptr);
    EXPECT_EQ(FindReferringDag(asShape), holder);

    std::vector<CDmeDag*> referrers;
    a->AddChild(shared);  // refers twice through one attribute
    EXPECT_TRUE(FindReferringDags(referrers, shared, DagChildrenSymbol()));
    // There is one entry for each reference, in the order they were made, so a appears again for
    // its second child entry.
    EXPECT_EQ(referrers, (std::vector<CDmeDag*>{a, b, a}));
    std::vector<CDmeDag*> none;
    EXPECT_FALSE(FindReferringDags(none, grand));
}

TEST_F(DagTest, ReferringChannelsByNameFileAndPreviousEntries) {
    const DmFileId_t fileA = g_pDataModel->FindOrCreateFileId("/tmp/dagtest/a.dmx");
    const DmFileId_t fileB = g_pDataModel->FindOrCreateFileId("/tmp/dagtest/b.dmx");
    CDmElement* target = Create("DmeTransform", "t", fileA);
    CDmElement* near = Create("DmeChannel", "near", fileA);
    CDmElement* far = Create("DmeChannel", "far", fileB);
    CDmElement* other = Create("DmElement", "other", fileA);
    near->SetValueElement("toElement", target);
    far->SetValueElement("toElement", target);
    near->SetValueElement("fromElement", target);
    other->SetValueElement("toElement", target);

    std::vector<CDmElement*> found;
    EXPECT_TRUE(FindReferringChannels(found, target));
    // The channel near refers through two attributes and is listed twice. The element other also
    // refers to the target, but it is no channel and is left out.
    EXPECT_EQ(found, (std::vector<CDmElement*>{near, far, near}));
    found.clear();
    // The name filter drops the reference through fromElement, and the file flag drops far, which
    // lives in another file than the target.
    EXPECT_TRUE(FindReferringChannels(found, target, g_pDataModel->GetSymbol("toElement"), true));
    EXPECT_EQ(found, (std::vector<CDmElement*>{near}));
    std::vector<CDmElement*> previous{other};
    // Results are appended, and the return value tells whether the list holds anything at the end.
    // Nothing refers to other, so the true comes from the entry that was already there.
    EXPECT_TRUE(FindReferringChannels(previous, other)) << "entries already there count";
    std::vector<CDmElement*> empty;
    EXPECT_FALSE(FindReferringChannels(empty, nullptr));
}

TEST_F(DagTest, TransformChangesReachTheirReferrers) {
    auto* watcher = static_cast<CTestTransformWatcher*>(Create("TestTransformWatcher"));
    CDmeTransform* t = CreateTypedElement<CDmeTransform>("t");
    watcher->m_Watched.Set(t);
    // Counting starts after the reference is in place, so notices from setting it up don't matter.
    watcher->heard = 0;
    t->SetPosition(Vector(1, 0, 0));
    t->SetOrientation(Rz(10));
    EXPECT_EQ(watcher->heard, 2);

    // Two transforms referring to each other pass a move on once.
    CDmeTransform* u = CreateTypedElement<CDmeTransform>("u");
    t->SetValueElement("peer", u);
    u->SetValueElement("peer", t);
    watcher->heard = 0;
    t->SetPosition(Vector(2, 0, 0));
    // The notice can travel from t to u and back to t; t must not send it out again, or the
    // watcher would hear the same move twice.
    EXPECT_EQ(watcher->heard, 1);
}

TEST_F(DagTest, DestroyingADagTakesItsTransformUnlessShared) {
    CDmeDag* a = MakeDag("a");
    CDmeDag* b = MakeDag("b");
    CDmeDag* c = MakeDag("c");
    const DmElementHandle_t own = a->GetTransform()->GetHandle();
    // From here b and c refer to the same transform.
    b->SetTransform(c->GetTransform());
    const DmElementHandle_t shared = c->GetTransform()->GetHandle();
    g_pDataModel->DestroyElement(a->GetHandle());
    g_pDataModel->DestroyElement(b->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(own), nullptr);
    // When b is destroyed, c still refers to the shared transform, so it has to survive. The
    // transform of a had no other user and went with it.
    EXPECT_NE(g_pDataModel->GetElement(shared), nullptr);
    EXPECT_EQ(c->GetTransform()->GetHandle(), shared);
}

TEST_F(DagTest, AJointIsADagThatDrawsNothingHere) {
    CDmeDag* joint = MakeDag("j", Vector(0, 1, 0), Quaternion(), "DmeJoint");
    ASSERT_NE(CastElement<CDmeJoint>(joint), nullptr);
    CDmeDag* root = MakeDag("root", Vector(0, 0, 2));
    root->AddChild(joint);
    ExpectVectorNear(Mat34_GetOrigin(World(joint)), Vector(0, 1, 2));
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    // Drawing a hierarchy that contains a joint just has to return.
    root->DrawHierarchy();
}

TEST_F(DagTest, LoopingFilesLoadAndEveryWalkEnds) {
    CDmeDag* a = MakeDag("a", Vector(1, 0, 0));
    CDmeDag* b = MakeDag("b", Vector(0, 1, 0), Rz(90));
    CDmeDag* c = MakeDag("c", Vector(0, 0, 1));
    // The loops are laid on several paths: a and b are each other's child, a and c override each
    // other, and b is its own override. The child links must be added in this order, since the
    // tests below read a as b's child 0 and c as child 1.
    a->AddChild(b);
    b->AddChild(a);
    b->AddChild(c);
    SetOverride(a, c, true, true);
    SetOverride(c, a, true, false);
    SetOverride(b, b, false, true);

    const std::string text = Write("keyvalues2", a);
    CDmeDag* ra = CastElement<CDmeDag>(Read(text, "keyvalues2", "/tmp/dagtest/loop.dmx"));
    ASSERT_NE(ra, nullptr);
    CDmeDag* rb = ra->GetChild(0);
    ASSERT_NE(rb, nullptr);
    CDmeDag* rc = rb->GetChild(1);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rb->GetChild(0), ra);
    for (CDmeDag* dag : {ra, rb, rc}) {
        matrix3x4_t m;
        dag->ComputeWorldMatrix(m);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col) EXPECT_TRUE(std::isfinite(m[r][col]));
        dag->GetParentWorldMatrix(m);
        dag->GetPositionParentMatrix(m);
        // Writes a matrix back through the looping parents; this changes the transform the later
        // dags in the list are worked out from.
        dag->SetWorldMatrix(m);
        (void)dag->IsAncestorOf(rc);
        CUtlVector<CDmeOperator*> operators;
        dag->FindRelevantOperators(operators);
        EXPECT_EQ(operators.Count(), 0);
    }
    // In a loop each dag is found above the other, so both answers are true.
    EXPECT_TRUE(ra->IsAncestorOf(rb));
    EXPECT_TRUE(rb->IsAncestorOf(ra));
}

TEST_F(DagTest, ADeepChainStopsAtTheWalkLimit) {
    CDmeDag* top = MakeDag("top", Vector(1, 0, 0));
    CDmeDag* last = top;
    // Together with top this makes kMaxDagWalkDepth + 11 dags, each one unit further along x than
    // its parent.
    for (int i = 0; i < kMaxDagWalkDepth + 10; ++i) {
        CDmeDag* next = MakeDag("link", Vector(1, 0, 0));
        last->AddChild(next);
        last = next;
    }
    matrix3x4_t m;
    last->ComputeWorldMatrix(m);
    // Only kMaxDagWalkDepth dags add their unit; the 11 nearest the top are left out. Without the
    // limit the sum would be 11 larger.
    EXPECT_FLOAT_EQ(m[0][3], float(kMaxDagWalkDepth)) << "links past the limit count as absent";
    EXPECT_TRUE(top->IsAncestorOf(last)) << "the ancestor walk is a loop, not a recursion";
}

TEST_F(DagTest, ADagThatIsParentAndOverrideAtEveryLevelIsWorkedOutOnce) {
    CDmeDag* last = MakeDag("top", Vector(1, 0, 0));
    for (int i = 0; i < 200; ++i) {
        CDmeDag* next = MakeDag("level", Vector(1, 0, 0));
        last->AddChild(next);
        // Each level needs the one above twice, as parent for the rotation and as override for the
        // position. A plain recursion would double its work at every level.
        SetOverride(next, last, true, false);
        last = next;
    }
    // Without reuse this would take 2^200 steps.
    ExpectVectorNear(Mat34_GetOrigin(World(last)), Vector(201, 0, 0), 1e-3f);
}
