/*
 * Points a CDmeAttributeReference at a vector and at one item of a float array, and checks the
 * value and type it hands back. One ref object is reused throughout, so each step also shows that
 * the previous target or name no longer counts.
 */
#include "elements/scene/dmeoperator.h"

#include "elements/scene/dmeattributereference.h"
#include "scenetestutil.h"

using OperatorTest = SceneElementTest;

TEST_F(OperatorTest, AttributeReferenceResolvesScalarsArraysAndRenames) {
    CDmElement* target = Create("DmElement", "target");
    target->SetValueVector("position", Vector(1, 2, 3));
    CDmAttribute* weights = target->AddAttribute("weights", AT_FLOAT_ARRAY);
    // The list is a temporary that lives to the end of this statement, long enough for CopyArray
    // to read from its pointer.
    CDmArrayAttributeOp<float>(weights).CopyArray(std::initializer_list<float>{0.5f, 1.5f, 2.5f}.begin(), 3);

    CDmeAttributeReference* ref = CreateTypedElement<CDmeAttributeReference>("ref");
    ASSERT_NE(ref, nullptr);
    DmAttributeType_t type = AT_UNKNOWN;
    EXPECT_EQ(ref->GetReferencedValue(type), nullptr);

    // The index is ignored for a scalar.
    ref->SetReference(target, "position", 3);
    const void* value = ref->GetReferencedValue(type);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(type, AT_VECTOR3);
    EXPECT_EQ(static_cast<const Vector*>(value)->z, 3.0f);

    ref->SetReference(target, "weights", 2);
    value = ref->GetReferencedValue(type);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(type, AT_FLOAT);
    EXPECT_EQ(*static_cast<const float*>(value), 2.5f);
    // Three weights make 0 to 2 valid, so 3 is one past the end and gives null.
    ref->SetValueInt("index", 3);
    EXPECT_EQ(ref->GetReferencedValue(type), nullptr);

    // Renaming drops the cached handle.
    ref->SetValueString("attribute", "position");
    EXPECT_EQ(ref->GetAttribute(), target->FindAttribute("position"));
    ref->SetValueString("attribute", "missing");
    EXPECT_EQ(ref->GetAttribute(), nullptr);
}
