/*
 * Checks typed attributes on data model elements: conversion between types, defaults, change
 * detection, renaming, type changes, parsing from text, arrays and deep copies. Each test creates
 * its elements through the fixture, then sets values on the attribute itself, by name on the
 * element or through an array wrapper, and reads them back. The change flags in g_pDataModel are
 * shared by all elements, so a test that inspects them clears them first. Setters return whether
 * they stored something, and many checks rest on that result.
 */
#include <cmath>
#include <functional>

#include "datamodel/dmarray.h"
#include "dmtestutil.h"

using AttributeTest = DataModelTest;

// Cross-type numeric setting: {attribute type, setter, expected stored value as text}.
TEST_F(AttributeTest, ConvertingSettersFollowTheConversionTable) {
    CDmElement* e = Create();
    struct Case {
        const char* what;
        DmAttributeType_t type;
        std::function<void(CDmAttribute*)> set;
        std::function<void(const CDmAttribute*)> check;
    };
    // A time is a whole number of ticks, 10000 to the second. Floats and bools are taken as
    // seconds, so 1.5 gives 15000, true gives 10000 and 0.00005 is half a tick, rounded up to 1.
    // Ints are taken as ticks without scaling, so 123 ticks read back as 123. Floats going into an
    // int drop their fraction towards zero, and values out of range stop at the largest int.
    const Case cases[] = {
        {"float 2.6 into int truncates", AT_INT, [](CDmAttribute* a) { a->SetValueFloat(2.6f); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<int>(), 2); }},
        {"float -2.6 into int truncates", AT_INT, [](CDmAttribute* a) { a->SetValueFloat(-2.6f); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<int>(), -2); }},
        {"int into float exact", AT_FLOAT, [](CDmAttribute* a) { a->SetValueInt(7); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<float>(), 7.0f); }},
        {"half a tick of seconds rounds up", AT_TIME, [](CDmAttribute* a) { a->SetValueFloat(0.00005f); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<DmeTime_t>().GetTenthsOfMS(), 1); }},
        {"1.5 seconds into time", AT_TIME, [](CDmAttribute* a) { a->SetValueFloat(1.5f); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<DmeTime_t>().GetTenthsOfMS(), 15000); }},
        {"true into time is one second", AT_TIME, [](CDmAttribute* a) { a->SetValueBool(true); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<DmeTime_t>().GetTenthsOfMS(), 10000); }},
        {"true into float", AT_FLOAT, [](CDmAttribute* a) { a->SetValueBool(true); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<float>(), 1.0f); }},
        {"time into float is seconds", AT_FLOAT, [](CDmAttribute* a) { a->SetValueTime(DmeTime_t(25000)); },
         [](const CDmAttribute* a) { EXPECT_FLOAT_EQ(a->GetValue<float>(), 2.5f); }},
        {"time into int copies ticks", AT_INT, [](CDmAttribute* a) { a->SetValueTime(DmeTime_t(123)); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<int>(), 123); }},
        {"int into time copies ticks", AT_TIME, [](CDmAttribute* a) { a->SetValueInt(-5); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<DmeTime_t>().GetTenthsOfMS(), -5); }},
        {"non-zero float into bool", AT_BOOL, [](CDmAttribute* a) { a->SetValueFloat(0.25f); },
         [](const CDmAttribute* a) { EXPECT_TRUE(a->GetValue<bool>()); }},
        {"huge float into int saturates", AT_INT, [](CDmAttribute* a) { a->SetValueFloat(1e30f); },
         [](const CDmAttribute* a) { EXPECT_EQ(a->GetValue<int>(), 2147483647); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each row gives it a new attribute, so no row sees the type or value of
        // another.
        CDmAttribute* a = e->AddAttribute(("a" + std::to_string(n++)).c_str(), c.type);
        ASSERT_NE(a, nullptr);
        c.set(a);
        c.check(a);
    }
    // Getters convert the same way; other types give zero.
    CDmAttribute* t = e->AddAttribute("t", AT_TIME);
    t->SetValueTime(DmeTime_t(5000));
    // 5000 ticks are half a second as a float, but the int getter returns the ticks themselves.
    EXPECT_FLOAT_EQ(t->GetValueFloat(), 0.5f);
    EXPECT_EQ(t->GetValueInt(), 5000);
    EXPECT_TRUE(t->GetValueBool());
    EXPECT_EQ(e->AddAttribute("v", AT_VECTOR3)->GetValueFloat(), 0.0f);
    // A string takes no number, so the setter reports false instead of storing the number as text.
    EXPECT_FALSE(e->AddAttribute("s", AT_STRING)->SetValueFloat(1.0f));
}

TEST_F(AttributeTest, NewValuesHoldTheirDefaults) {
    CDmElement* e = Create();
    // A new time is invalid, which is not the same as zero seconds.
    EXPECT_FALSE(e->AddAttribute("t", AT_TIME)->GetValue<DmeTime_t>().IsValid());
    // New colours are opaque.
    EXPECT_EQ(e->AddAttribute("c", AT_COLOR)->GetValueColor().a, 255);
    const Quaternion q = e->AddAttribute("q", AT_QUATERNION)->GetValueQuaternion();
    // Quaternions and matrices start as the identity and not as all zeros, so a value nobody has
    // set stands for no rotation or transform.
    EXPECT_EQ(q.w, 1.0f);
    const KMatrix& m = e->AddAttribute("m", AT_MATRIX)->GetValueMatrix();
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[0][1], 0.0f);
    EXPECT_EQ(m[3][3], 1.0f);
    EXPECT_STREQ(e->AddAttribute("s", AT_STRING)->GetValueString(), "");
    EXPECT_EQ(e->AddAttribute("h", AT_ELEMENT)->GetValueElementHandle(), DMELEMENT_HANDLE_INVALID);
}

TEST_F(AttributeTest, EqualValueChangesNothing) {
    CDmElement* e = Create();
    CDmAttribute* a = e->AddAttribute("i", AT_INT);
    // This first set changes the default 0 to 3 and raises flags. Both the model's flags and the
    // attribute's own are cleared next, so anything seen afterwards comes from the second set.
    ASSERT_TRUE(a->SetValueInt(3));
    g_pDataModel->ClearChangeFlags();
    a->RemoveFlag(FATTRIB_MODIFIED | FATTRIB_OPERATOR_DIRTY);
    EXPECT_FALSE(a->SetValueInt(3));
    EXPECT_EQ(g_pDataModel->GetChangeFlags(), 0);
    EXPECT_FALSE(a->IsFlagSet(FATTRIB_MODIFIED));

    // A matrix compares its words: -0.0 differs from 0.0; a vector does not.
    CDmAttribute* m = e->AddAttribute("m", AT_MATRIX);
    KMatrix minusZero = m->GetValueMatrix();
    // Only the sign bit of one entry changes. As numbers the two matrices are still equal, so a
    // true result shows that the bits are compared.
    minusZero[0][1] = -0.0f;
    EXPECT_TRUE(m->SetValueMatrix(minusZero));
    CDmAttribute* v = e->AddAttribute("v", AT_VECTOR3);
    EXPECT_FALSE(v->SetValueVector(Vector(-0.0f, 0.0f, 0.0f)));
    // A NaN never equals, so it always counts as a change.
    CDmAttribute* f = e->AddAttribute("f", AT_FLOAT);
    EXPECT_TRUE(f->SetValueFloat(std::nanf("")));
    // The attribute already holds a NaN here, and setting it again still counts as a change.
    EXPECT_TRUE(f->SetValueFloat(std::nanf("")));
}

TEST_F(AttributeTest, QAngleOntoQuaternionAlwaysStores) {
    CDmElement* e = Create();
    CDmAttribute* q = e->AddAttribute("q", AT_QUATERNION);
    g_pDataModel->ClearChangeFlags();
    // Zero angles convert to the identity that the attribute already holds. The set nevertheless
    // returns true and raises the value flag, as no comparison with the old value is made on this
    // path.
    EXPECT_TRUE(q->SetValueQAngle(QAngle(0, 0, 0)));
    // The mask ignores other change bits that may be set as well.
    EXPECT_EQ(g_pDataModel->GetChangeFlags() & DM_CHANGE_VALUE, DM_CHANGE_VALUE);
    EXPECT_EQ(q->GetValueQuaternion().w, 1.0f);
}

TEST_F(AttributeTest, ReadOnlyAndPhaseGateModification) {
    CDmElement* e = Create();
    CDmAttribute* a = e->AddAttribute("i", AT_INT);
    a->AddFlag(FATTRIB_READONLY);
    // The flag makes the setter return false and leaves the default 0 in place.
    EXPECT_FALSE(a->SetValueInt(1));
    EXPECT_EQ(a->GetValue<int>(), 0);
}

TEST_F(AttributeTest, RenameRefusesTakenName) {
    CDmElement* e = Create();
    e->AddAttribute("a", AT_INT)->SetValueInt(1);
    e->AddAttribute("b", AT_INT)->SetValueInt(2);
    // The new name is checked before anything is touched, so after the refusal both attributes
    // keep their names and values.
    EXPECT_FALSE(e->RenameAttribute("a", "b"));
    EXPECT_NE(log.text.find("Tried to rename from 'a' to 'b', but 'b' already exists"), std::string::npos);
    EXPECT_EQ(e->GetValueInt("a"), 1);
    EXPECT_EQ(e->GetValueInt("b"), 2);
    // An attribute's own name does not count as taken, so this succeeds and changes nothing.
    EXPECT_TRUE(e->RenameAttribute("a", "a"));
    EXPECT_TRUE(e->RenameAttribute("a", "c"));
    // The value moves with the attribute, and the old name is then free.
    EXPECT_EQ(e->GetValueInt("c"), 1);
    EXPECT_FALSE(e->HasAttribute("a"));
}

TEST_F(AttributeTest, ExternalAttributesKeepTypeAndStay) {
    CDmElement* e = Create();
    CDmAttribute* name = e->FindAttribute("name");
    ASSERT_NE(name, nullptr);
    // A new element already has "name", marked as external, so neither its type nor its presence
    // can be changed from here.
    EXPECT_TRUE(name->IsFlagSet(FATTRIB_EXTERNAL));
    EXPECT_FALSE(name->ChangeType(AT_INT));
    EXPECT_FALSE(e->RemoveAttribute("name"));
    float member = 5.0f;
    // A taken name is refused with nullptr even for external storage, and the first attribute
    // object stays in place.
    EXPECT_EQ(e->AddExternalAttribute("name", AT_FLOAT, &member), nullptr);
    EXPECT_EQ(e->FindAttribute("name"), name);
}

TEST_F(AttributeTest, ChangeTypeConverts) {
    CDmElement* e = Create();
    e->SetValueFloat("seconds", 1.5f);
    ASSERT_TRUE(e->ConvertAttributeToTime("seconds"));
    // Converting to time reads the float as seconds, 1.5 * 10000 = 15000 ticks.
    EXPECT_EQ(e->GetValueTime("seconds").GetTenthsOfMS(), 15000);

    CDmArrayRef<int> ints;
    // The last argument asks for the array attribute to be created when the element has none.
    ints.InitFromElement(e, "ints", true);
    ints.AddToTail(4);
    CDmAttribute* arr = e->FindAttribute("ints");
    ASSERT_TRUE(arr->ChangeType(AT_TIME_ARRAY));
    // Unlike the conversion above, this one does not scale: the int 4 becomes 4 ticks, not 4
    // seconds. It works because both entry types have the same size.
    EXPECT_EQ(arr->GetValue<CUtlVector<DmeTime_t>>()[0].GetTenthsOfMS(), 4);
    // Entries of another size cannot be reinterpreted.
    EXPECT_FALSE(arr->ChangeType(AT_VECTOR3_ARRAY));
    // An array cannot turn into a single value either.
    EXPECT_FALSE(arr->ChangeType(AT_INT));
}

TEST_F(AttributeTest, SetValueFromStringParsesOrFallsBack) {
    CDmElement* e = Create();
    CDmAttribute* v = e->AddAttribute("v", AT_VECTOR3);
    v->SetValueFromString("1 2.5 -3");
    EXPECT_EQ(v->GetValueVector().y, 2.5f);
    v->SetValueFromString("1 x");
    // A failed parse resets the whole vector. Neither the 1 that was read before the bad token nor
    // the earlier value survives.
    EXPECT_EQ(v->GetValueVector().x, 0.0f);
    CDmAttribute* s = e->AddAttribute("s", AT_STRING);
    s->SetValueFromString("hello world");
    EXPECT_STREQ(s->GetValueString(), "hello world");
    // Type names match without case, and an unknown name gives AT_UNKNOWN.
    EXPECT_EQ(CDmAttribute::GetTypeFromName("VECTOR3"), AT_VECTOR3);
    EXPECT_EQ(CDmAttribute::GetTypeFromName("nope"), AT_UNKNOWN);
    EXPECT_STREQ(AttributeTypeName(29), "unknown");
    // Each array type lies 14 places after its value type, so both ranges must keep the same order
    // when a type is added.
    for (int t = AT_FIRST_VALUE_TYPE; t < AT_FIRST_ARRAY_TYPE; ++t)
        EXPECT_EQ(std::string(AttributeTypeName(t + 14)), std::string(AttributeTypeName(t)) + "_array");
    // Three floats of 4 bytes make 12, and sixteen make 64.
    EXPECT_EQ(AttributeValueSize(AT_VECTOR3), 12);
    EXPECT_EQ(AttributeValueSize(AT_MATRIX), 64);
}

TEST_F(AttributeTest, ElementArrayKeepsRequiredTypeAndReferrers) {
    CDmElement* owner = Create("owner");
    CDmElement* plain = Create("plain");
    CDmAttribute* arr = owner->AddAttribute("children", AT_ELEMENT_ARRAY);
    CDmArrayAttributeOp<DmElementHandle_t> op(arr);
    ASSERT_EQ(op.InsertBefore(0, plain->GetHandle()), 0);
    // Storing a handle in the array also records a referrer on the target element.
    EXPECT_EQ(plain->ReferenceRecord().m_Referrers.size(), 1u);
    op.InsertBefore(op.Count(), DmElementHandle_t(0x7ff00000u));  // dangling handles pass

    arr->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmeSomethingElse"));
    // The required type is now one that "plain" does not have, so the insert is refused with -1.
    EXPECT_EQ(op.InsertBefore(0, plain->GetHandle()), -1);
    CUtlVector<DmElementHandle_t> copy;
    copy.AddToTail(plain->GetHandle());
    copy.AddToTail(DmElementHandle_t(0x7ff00000u));
    op.CopyFromVector(copy);
    // Copying a whole vector skips entries that do not fit instead of failing: "plain" is dropped
    // and the handle without an element is kept, which leaves one.
    ASSERT_EQ(op.Count(), 1);
    EXPECT_EQ(op[0], DmElementHandle_t(0x7ff00000u));
    // The copy replaced the old contents, so the reference recorded by the first insert must be
    // released as well.
    EXPECT_TRUE(plain->ReferenceRecord().m_Referrers.empty());
}

TEST_F(AttributeTest, ArrayEditsCheckTheirIndices) {
    CDmElement* e = Create();
    CDmArrayRef<Color> colors;
    colors.InitFromElement(e, "colors", true);
    ASSERT_TRUE(colors.IsValid());
    // The result is the index of the first inserted entry. The new entries hold the type's
    // default, hence the alpha of 255.
    EXPECT_EQ(colors.InsertMultipleBefore(0, 2), 0);
    ASSERT_EQ(colors.Count(), 2);
    EXPECT_EQ(colors[1].a, 255);
    // Valid indices are 0 and 1 here, so both removals must be ignored.
    colors.Remove(-1);
    colors.Remove(2);
    EXPECT_EQ(colors.Count(), 2);
    EXPECT_FALSE(colors.Set(5, Color(1, 2, 3, 4)));
    // Inserting outside the array is refused with -1, while a successful insert returns the index
    // of the new entry.
    EXPECT_EQ(colors.InsertBefore(9, Color()), -1);
    EXPECT_EQ(colors.AddToTail(Color(1, 2, 3, 4)), 2);
    // EnsureCount only grows an array: asking for 2 leaves the 3 entries alone.
    colors.EnsureCount(2);
    EXPECT_EQ(colors.Count(), 3);
    colors.CopyArray(colors.Base(), 5);  // own memory: grows with defaults
    EXPECT_EQ(colors.Count(), 5);

    CDmArrayRef<KMatrix> matrices;
    matrices.InitFromElement(e, "m", true);
    matrices.EnsureCount(2);
    // Entries added by growing get the same defaults as single attributes, an identity matrix here
    // and an invalid symbol for strings below.
    EXPECT_EQ(matrices[1][2][2], 1.0f);
    CDmArrayRef<CUtlSymbolLarge> strings;
    strings.InitFromElement(e, "s", true);
    strings.EnsureCount(1);
    EXPECT_FALSE(strings[0].IsValid());

    CDmGenericArrayRef generic(e->FindAttribute("colors"));
    EXPECT_EQ(generic.Count(), 5);
    EXPECT_NE(generic.ElementPointer(4), nullptr);
    // With five entries the last valid index is 4, and one past it gives nullptr.
    EXPECT_EQ(generic.ElementPointer(5), nullptr);
    generic.RemoveAll();
    // Both wrappers work on the same attribute, so clearing through the generic one also empties
    // the typed one.
    EXPECT_EQ(colors.Count(), 0);
    CDmArrayRef<int> wrong;
    wrong.InitFromElement(e, "colors");
    // The attribute exists but holds colours, so a wrapper for ints does not attach. It then
    // counts as empty and can still be asked for its size.
    EXPECT_FALSE(wrong.IsValid());
    EXPECT_EQ(wrong.Count(), 0);
}

TEST_F(AttributeTest, CopyAttributesCopiesOwnedElements) {
    CDmElement* source = Create("src");
    CDmElement* child = Create("child");
    CDmElement* shared = Create("shared");
    // This attribute decides how a deep copy treats the element: when it is true, the copy refers
    // to the same element and does not duplicate it.
    shared->SetValueBool("shared", true);
    source->SetValueInt("n", 3);
    source->SetValueElement("child", child);
    source->SetValueElement("common", shared);
    CDmElement* dest = Create("dest");
    source->CopyAttributesTo(dest, TD_DEEP);
    EXPECT_EQ(dest->GetValueInt("n"), 3);
    CDmElement* copiedChild = dest->GetValueElement<CDmElement>("child");
    ASSERT_NE(copiedChild, nullptr);
    // The child is duplicated into a new element that keeps the name, so later edits to the copy
    // do not reach the source's child.
    EXPECT_NE(copiedChild, child);
    EXPECT_STREQ(copiedChild->GetName(), "child");
    EXPECT_EQ(dest->GetValueElement<CDmElement>("common"), shared);
}
