/*
 * Checks that the base values of a jiggle bone survive being saved and read back in both
 * encodings, and that the procedural bone types keep the inheritance and attributes of a joint.
 * Values are set and read by attribute name, since names are what the files carry.
 */
#include "elements/model/proceduralbones.h"

#include "modeltestutil.h"

namespace {

using ProceduralBonesTest = ModelElementTest;

// The values differ from one another, so two swapped attributes would show. They are also exact in
// binary floating point, which lets the test compare with plain equality even after a trip through
// text.
const std::pair<const char*, float> kBaseValues[] = {
    {"baseMass", 2.5f},          {"baseStiffness", 250.0f},  {"baseDamping", 3.0f},    {"baseYawMin", -15.0f},
    {"baseYawMax", 30.0f},       {"baseYawFriction", 0.25f}, {"basePitchMin", -20.0f}, {"basePitchMax", 40.0f},
    {"basePitchFriction", 0.5f}, {"baseAlongMin", -5.0f},    {"baseAlongMax", 6.0f},   {"baseAlongFriction", 0.75f},
};

TEST_F(ProceduralBonesTest, EveryBaseValueSurvivesBinaryThenTextThenBinary) {
    CDmeJiggleBone* bone = Make<CDmeJiggleBone>("tail");
    for (const auto& [name, value] : kBaseValues) {
        CDmAttribute* a = bone->FindAttribute(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->SetValue(value)) << name << ": the setter refused";
        // With one of these flags the attribute could be left out of a file or a copy, or could
        // not be set.
        EXPECT_FALSE(a->IsFlagSet(FATTRIB_DONTSAVE | FATTRIB_READONLY | FATTRIB_NEVERCOPY)) << name;
    }
    bone->SetValueBool("baseSpring", true);

    // From here on only the element read last is used, so an error in any trip is carried on to
    // the final checks.
    CDmElement* copy = Read(Write("binary", bone), "binary", "/tmp/jiggletest/a.dmx");
    ASSERT_NE(copy, nullptr);
    copy = Read(Write("keyvalues2", copy), "keyvalues2", "/tmp/jiggletest/b.dmx");
    ASSERT_NE(copy, nullptr);
    const std::string text = Write("keyvalues2", copy);
    copy = Read(Write("binary", copy), "binary", "/tmp/jiggletest/c.dmx");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetTypeString(), "DmeJiggleBone");
    for (const auto& [name, value] : kBaseValues) {
        EXPECT_EQ(copy->GetValueFloat(name), value) << name;
        // The quotes make the search match a whole attribute name, not part of a longer one.
        EXPECT_NE(text.find(std::string("\"") + name + "\""), std::string::npos) << name << " not written";
    }
    EXPECT_TRUE(copy->GetValueBool("baseSpring"));
    // Never set in this test: the default of 10 has to survive as well.
    EXPECT_EQ(copy->GetValueFloat("length"), 10.0f);
}

TEST_F(ProceduralBonesTest, BonesAreJointsAndAProceduralBoneHasAJointsAttributes) {
    CDmeJiggleBone* jiggle = Make<CDmeJiggleBone>("j");
    CDmeProceduralBone* procedural = Make<CDmeProceduralBone>("p");
    CDmElement* joint = Create("DmeJoint", "joint");
    for (const char* type : {"DmeProceduralBone", "DmeJoint", "DmeDag"}) EXPECT_TRUE(jiggle->IsA(type)) << type;
    EXPECT_FALSE(procedural->IsA("DmeJiggleBone"));
    std::vector<std::string> jointNames, proceduralNames;
    for (CDmAttribute* a : AttributesInOrder(joint)) jointNames.push_back(a->GetName());
    for (CDmAttribute* a : AttributesInOrder(procedural)) proceduralNames.push_back(a->GetName());
    // Comparing the names in order shows that the procedural bone adds no attribute to a joint's,
    // drops none and does not reorder them.
    EXPECT_EQ(proceduralNames, jointNames);
    // The bone's own transform, as any dag.
    EXPECT_NE(jiggle->GetTransform(), nullptr);
}

}  // namespace
