/*
 * Checks that a joint constraint's type stays between 0 and 2 whichever way it is written, and
 * that collision joints accept only elements of their declared types. One table of clamp cases
 * serves both the setter test and the file test.
 */
#include "elements/model/collision.h"

#include "modeltestutil.h"

namespace {

using CollisionTest = ModelElementTest;

struct ClampCase {
    int set;
    int kept;
};
const ClampCase kClampCases[] = {{7, 2}, {-3, 0}, {1, 1}, {0, 0}, {2, 2}, {INT32_MIN, 0}, {INT32_MAX, 2}};

TEST_F(CollisionTest, AConstraintTypeSetThroughTheSetterStaysInRange) {
    CDmeJointConstrain* constrain = Make<CDmeJointConstrain>("x");
    for (const ClampCase& c : kClampCases) {
        // The value is written through the typed member and then by attribute name; both ways must
        // end in the same clamp, for example 7 becomes 2 and -3 becomes 0.
        constrain->m_nType.Set(c.set);
        EXPECT_EQ(constrain->m_nType.Get(), c.kept) << c.set;
        constrain->SetValueInt("type", c.set);
        EXPECT_EQ(constrain->GetValueInt("type"), c.kept) << c.set;
    }
}

TEST_F(CollisionTest, AConstraintTypeReadFromAFileStaysInRange) {
    for (const ClampCase& c : kClampCases) {
        const std::string text =
            "<!-- dmx encoding keyvalues2 1 format dmx -1 -->\n\"DmeJointConstrain\"\n{\n"
            "\"type\" \"int\" \"" +
            std::to_string(c.set) + "\"\n\"minAngle\" \"float\" \"-45\"\n}\n";
        CDmElement* constrain = Read(text, "keyvalues2", "/tmp/collisiontest/c.dmx");
        ASSERT_NE(constrain, nullptr) << c.set;
        EXPECT_EQ(constrain->GetValueInt("type"), c.kept) << c.set;
        // The attribute next to the clamped one must arrive unchanged.
        EXPECT_EQ(constrain->GetValueFloat("minAngle"), -45.0f);
        ResetDataModel();
    }
}

TEST_F(CollisionTest, JointsStartWithoutConstraintsAndTakeOnlyTheirTypes) {
    CDmeCollisionJoint* joint = Make<CDmeCollisionJoint>("j");
    EXPECT_EQ(joint->m_ConstrainX.GetElement(), nullptr);
    // Set reports a wrong element type by returning false; the array does it with a negative
    // index.
    EXPECT_FALSE(joint->m_ConstrainY.Set(Create("DmeCollisionJoint", "wrong")));
    EXPECT_TRUE(joint->m_ConstrainZ.Set(CreateTypedElement<CDmeJointConstrain>("z")));
    CDmeCollisionJoints* joints = Make<CDmeCollisionJoints>("ragdoll");
    EXPECT_TRUE(joints->IsA("DmeCollisionModel"));
    EXPECT_EQ(joints->m_JointList.AddToTail(joint), 0);
    EXPECT_LT(joints->m_JointList.AddToTail(CreateTypedElement<CDmeJointConstrain>("c")), 0);
}

}  // namespace
