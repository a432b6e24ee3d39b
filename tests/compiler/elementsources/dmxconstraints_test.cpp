// Rig constraints of a DMX root into the compile state's constraint bones
// and twist bones.
#include "compiler/driver/driver.h"
#include "compiler/elementsources/dmxsource.h"
#include "datamodel/dmarray.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmerigconstraints.h"
#include "support/compilestate_fixture.h"

namespace {

class DmxConstraintsTest : public CompileStateTest {
protected:
    void SetUp() override {
        Driver_RegisterLibraries();
        CompileStateTest::SetUp();
        root = CreateTypedElement<CDmElement>("root");
        // The array reference writes straight into the root's attribute, so whatever Constraint
        // appends is seen by LoadDmxConstraints(root).
        constraints = CDmArrayRef<DmElementHandle_t>(root->CreateAttribute("constraints", AT_ELEMENT_ARRAY));
    }

    // Makes a new element on each call. Two constraints on "slave" therefore share a name but not
    // a dag, and the merging of equal constraints has to go by name.
    CDmeDag* Dag(const char* name) {
        CDmeDag* dag = CreateTypedElement<CDmeDag>(name);
        dag->SetTransform(CreateTypedElement<CDmeTransform>(name));
        return dag;
    }

    // A constraint of the given kind on "slave" with targets a and b.
    template <class Operator>
    Operator* Constraint(const char* name, bool targetDags = true) {
        Operator* op = CreateTypedElement<Operator>(name);
        for (const char* target : {"a", "b"}) {
            CDmeConstraintTarget* t = CreateTypedElement<CDmeConstraintTarget>(target);
            // Without a dag a target has no bone to name, which is how a test makes a constraint
            // that cannot be used. The slave still gets its dag.
            if (targetDags) t->SetDag(Dag(target));
            t->SetWeight(0.5f);
            t->SetPositionOffset(Vector(1, 0, 0));
            op->Targets().AddToTail(t);
        }
        op->GetSlave()->SetDag(Dag("slave"));
        constraints.AddToTail(op->GetHandle());
        return op;
    }

    CDmElement* root = nullptr;
    CDmArrayRef<DmElementHandle_t> constraints{nullptr};
};

}  // namespace

TEST_F(DmxConstraintsTest, EachKindBecomesOneBoneAndEqualOnesMerge) {
    // Turns the target offset (1,0,0) into (0,1,0) for the constraint kinds that follow the source
    // rotation.
    g_compileState.sourceRotation = RadianEuler(0, 0, 1.5707963f);  // a quarter turn about z
    Constraint<CDmeRigPointConstraintOperator>("point");
    Constraint<CDmeRigPointConstraintOperator>("point again");  // equal: no second bone
    Constraint<CDmeRigAimConstraintOperator>("aim");            // same slave and targets, another kind
    Constraint<CDmeRigOrientConstraintOperator>("orient");
    Constraint<CDmeRigParentConstraintOperator>("parent");
    LoadDmxConstraints(root);
    // Five constraints go in and four bones come out, in the order of the root's array. The aim
    // constraint has the same slave and targets as the point constraint, so the kind is part of
    // the comparison.
    ASSERT_EQ(g_compileState.constraintBones.Count(), 4);
    const CConstraintBoneBase& point = *g_compileState.constraintBones[0];
    EXPECT_NE(dynamic_cast<const CPointConstraint*>(&point), nullptr);
    ASSERT_EQ(point.targets.size(), 2u);
    EXPECT_STREQ(point.targets[1].boneName, "b");
    // Only the name is known at this stage; -1 marks a bone index that has not been looked up.
    EXPECT_EQ(point.targets[1].bone, -1);
    EXPECT_FLOAT_EQ(point.targets[1].weight, 0.5f);
    // Point offsets turn with the source; the others stay as given.
    EXPECT_NEAR(point.targets[0].offset.y, 1.0f, 1e-6f);
    EXPECT_NEAR(point.targets[0].offset.x, 0.0f, 1e-6f);
    EXPECT_STREQ(point.slave.boneName, "slave");
    EXPECT_NE(dynamic_cast<const CAimConstraint*>(g_compileState.constraintBones[1].get()), nullptr);
    // Entry 2 is the orient constraint, whose offset is not rotated.
    EXPECT_EQ(g_compileState.constraintBones[2]->targets[0].offset, Vector(1, 0, 0));
    // Dropping a duplicate is not worth a warning.
    EXPECT_EQ(log.warnings, "");
}

TEST_F(DmxConstraintsTest, UnusableConstraintsWarnAndTwistsBecomeTwistBones) {
    // One constraint has targets without dags, the other is complete but of a kind that is not
    // supported. Both get the same warning and add no bone.
    Constraint<CDmeRigPointConstraintOperator>("no dags", false);
    Constraint<CDmeRigIKConstraintOperator>("ik");
    CDmeRigTwistConstraintOperator* twist = Constraint<CDmeRigTwistConstraintOperator>("twist");
    twist->SetValueBool("inverse", true);
    // The same name twice on purpose: the slaves of a twist are not merged, so two targets are
    // expected.
    for (const char* name : {"forearm_twist", "forearm_twist"}) {
        CDmeRigTwistSlave* slave = CreateTypedElement<CDmeRigTwistSlave>(name);
        slave->SetDag(Dag(name));
        slave->SetValueFloat("weight", 0.25f);
        twist->TwistJoints().AddToTail(slave);
    }
    LoadDmxConstraints(root);
    EXPECT_EQ(g_compileState.constraintBones.Count(), 0);
    EXPECT_NE(log.warnings.find("TODO: Support Constraint: no dags"), std::string::npos) << log.warnings;
    EXPECT_NE(log.warnings.find("TODO: Support Constraint: ik"), std::string::npos) << log.warnings;
    ASSERT_EQ(g_compileState.twistBones.Count(), 1);
    const s_twistbone_t& bone = g_compileState.twistBones[0];
    EXPECT_TRUE(bone.inverse);
    // A twist's first target becomes the parent bone and its second the child.
    EXPECT_STREQ(bone.parentBoneName, "a");
    EXPECT_STREQ(bone.childBoneName, "b");
    ASSERT_EQ(bone.targets.size(), 2u);
    EXPECT_STREQ(bone.targets[0].boneName, "forearm_twist");
    EXPECT_FLOAT_EQ(bone.targets[0].weight, 0.25f);
}
