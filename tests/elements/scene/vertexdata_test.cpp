// Vertex data: fields and their standard ids, growth of values, indices and
// vertices, the vertices of a value, skinning data, and files that hold
// anything.
#include "elements/scene/vertexdata.h"

#include "scenetestutil.h"

// Builders for base and delta data on top of the scene fixture, so each test starts with an empty
// data model and can read the captured log.
class VertexDataTest : public SceneElementTest {
protected:
    CDmeVertexData* MakeBase() { return CreateTypedElement<CDmeVertexData>("bind"); }
    CDmeVertexDeltaData* MakeDelta() { return CreateTypedElement<CDmeVertexDeltaData>("delta"); }
    static std::vector<int> Indices(const CDmeVertexDataBase* data, int field) {
        const CUtlVector<int>* indices = data->GetFieldIndices(field);
        // A field without an index array gives {-99}, which keeps it distinct from a field whose
        // index array is empty.
        return indices ? std::vector<int>(indices->begin(), indices->end()) : std::vector<int>{-99};
    }
    // Positions with the given per-vertex indices over `values` values.
    CDmeVertexData* MakePositions(int values, const std::vector<int>& indices) {
        CDmeVertexData* data = MakeBase();
        const int field = data->CreateStandardField(FIELD_POSITION);
        data->AddFieldValues(field, values);
        // The vertices must exist before their indices are set: AddVertices sizes the index array,
        // and SetFieldIndices refuses a range outside it.
        data->AddVertices(int(indices.size()));
        EXPECT_TRUE(data->SetFieldIndices(field, 0, int(indices.size()), indices.data()));
        return data;
    }
};

TEST_F(VertexDataTest, AStandardFieldOnNewData) {
    CDmeVertexData* data = MakeBase();
    EXPECT_FALSE(data->IsVertexDeltaData());
    EXPECT_EQ(data->FindFieldIndex(FIELD_POSITION), -1);
    const int field = data->CreateStandardField(FIELD_POSITION);
    EXPECT_EQ(field, 0);
    EXPECT_EQ(data->FindFieldIndex(FIELD_POSITION), 0);
    // Lookup by name ignores case; the attribute itself keeps the standard lower-case name.
    EXPECT_EQ(data->FindFieldIndex("POSITIONS"), 0);
    ASSERT_NE(data->FindAttribute("positions"), nullptr);
    EXPECT_EQ(data->FindAttribute("positions")->GetType(), AT_VECTOR3_ARRAY);
    // A field consists of two attributes, the values and an int array named after the field with
    // "Indices" appended, plus an entry in the vertex format.
    ASSERT_NE(data->FindAttribute("positionsIndices"), nullptr);
    EXPECT_EQ(data->FindAttribute("positionsIndices")->GetType(), AT_INT_ARRAY);
    ASSERT_EQ(data->VertexFormat().Count(), 1);
    EXPECT_STREQ(g_pDataModel->GetString(data->VertexFormat()[0]), "positions");
    EXPECT_EQ(data->CreateStandardField(FIELD_POSITION), 0) << "a second call finds the field";
    EXPECT_EQ(data->VertexFormat().Count(), 1);
    ASSERT_NE(CastElement<CDmeVertexDeltaData>(MakeDelta()), nullptr);
    EXPECT_TRUE(MakeDelta()->IsVertexDeltaData());
}

TEST_F(VertexDataTest, StandardIdsNeedTheNameAndTheType) {
    CDmeVertexData* data = MakeBase();
    // A texcoord name with a set number stays a custom field, even with the proper type, and does
    // not take the standard texcoord id.
    const int custom = data->CreateField("texcoord$0", AT_VECTOR2_ARRAY);
    EXPECT_GE(custom, 0);
    EXPECT_EQ(data->FindFieldIndex(FIELD_TEXCOORD), -1);
    // Cleared so that the comparison below sees the message of the next call alone.
    log.text.clear();
    // The name matches the standard field "normals" whatever its case, but two-component values
    // are the wrong type, so the field is made without the standard id.
    const int wrong = data->CreateField("Normals", AT_VECTOR2_ARRAY);
    EXPECT_GE(wrong, 0) << "still a custom field";
    EXPECT_EQ(log.text, "Standard field Normals has incorrect attribute type!\n");
    EXPECT_EQ(data->FindFieldIndex(FIELD_NORMAL), -1);
    EXPECT_EQ(data->GetNormalValues()->Count(), 0) << "no field: the shared empty array";
    // CreateField refuses the two joint names in any case and leaves no attribute behind; joint
    // fields come from CreateJointFields, which makes the pair together.
    EXPECT_EQ(data->CreateField("jointWeights", AT_FLOAT_ARRAY), -1);
    EXPECT_EQ(data->CreateField("JOINTINDICES", AT_INT_ARRAY), -1);
    EXPECT_EQ(data->FindAttribute("jointWeights"), nullptr);
}

TEST_F(VertexDataTest, JointFieldsHaveNoIndicesAndSkinOnlyWithValues) {
    CDmeVertexData* data = MakeBase();
    // Both indices are outputs of CreateJointFields; -1 shows whether they were filled in.
    int weights = -1, joints = -1;
    data->CreateJointFields(weights, joints);
    EXPECT_GE(weights, 0);
    EXPECT_GE(joints, 0);
    // Joint values are laid out in groups of jointCount, here 3. They are addressed by position
    // and not through indices of their own, hence no index attributes.
    EXPECT_EQ(data->GetJointCount(), 3);
    EXPECT_EQ(data->FindAttribute("jointWeightsIndices"), nullptr);
    EXPECT_EQ(data->FindAttribute("jointIndicesIndices"), nullptr);
    EXPECT_EQ(data->GetFieldIndices(weights), nullptr);
    // Skinning needs values in both arrays and a positive joint count. The fields alone are not
    // enough, nor are weights without joints.
    EXPECT_FALSE(data->HasSkinningData());
    data->AddFieldValues(weights, 3);
    EXPECT_FALSE(data->HasSkinningData());
    data->AddFieldValues(joints, 3);
    EXPECT_TRUE(data->HasSkinningData());
    data->SetValueInt("jointCount", -2);
    // A negative count stored in the attribute reads as 0, which also turns skinning off.
    EXPECT_EQ(data->GetJointCount(), 0);
    EXPECT_FALSE(data->HasSkinningData());
}

TEST_F(VertexDataTest, JointInfluencesPastTheArraysReadAsNothing) {
    CDmeVertexData* data = MakeBase();
    int weights = -1, joints = -1;
    data->CreateJointFields(weights, joints);
    // Four values at 3 joints per position fill position 0 and only the first slot of position 1.
    data->AddFieldValues(weights, 4);
    data->AddFieldValues(joints, 4);
    const float w[4] = {0.25f, 0.75f, 0, 1};
    const int j[4] = {5, 6, 7, 8};
    data->SetFieldValues(weights, 0, 4, AT_FLOAT, w);
    data->SetFieldValues(joints, 0, 4, AT_INT, j);
    struct Case {
        int position, k;
        float weight;
        int joint;
    };
    // The element read is position * 3 + k. {1, 0} is element 3, with weight 1 and joint 8, while
    // {1, 1} would be element 4, past the end. 700000000 * 3 + 2 = 2100000002 still fits an int
    // but lies far outside. Negative positions or slots read as zero too.
    for (const Case& c : {Case{0, 1, 0.75f, 6}, Case{1, 0, 1.0f, 8}, Case{1, 1, 0, 0}, Case{1, 3, 0, 0},
                          Case{-1, 0, 0, 0}, Case{0, -1, 0, 0}, Case{700000000, 2, 0, 0}}) {
        EXPECT_EQ(data->GetJointWeight(c.position, c.k), c.weight) << c.position << " " << c.k;
        EXPECT_EQ(data->GetJointIndex(c.position, c.k), c.joint) << c.position << " " << c.k;
    }
    // With no joints per position even element 0, which holds 0.25, reads as 0.
    data->SetValueInt("jointCount", -1);
    EXPECT_EQ(data->GetJointWeight(0, 0), 0.0f);
}

TEST_F(VertexDataTest, VerticesIndexArraysAndDeltaValuesGrow) {
    CDmeVertexData* data = MakeBase();
    const int positions = data->CreateStandardField(FIELD_POSITION);
    // AddVertices returns the index of the first vertex added: 0 here, then 2 for the next four.
    EXPECT_EQ(data->AddVertices(2), 0);
    const int normals = data->CreateStandardField(FIELD_NORMAL);
    EXPECT_EQ(Indices(data, normals), (std::vector<int>{0, 0})) << "a new field takes the vertex count";
    EXPECT_EQ(data->AddVertices(4), 2);
    EXPECT_EQ(data->GetVertexCount(), 6);
    // Adding vertices lengthens the index arrays of all existing fields together, keeping them at
    // the vertex count of 6.
    EXPECT_EQ(Indices(data, positions).size(), 6u);
    EXPECT_EQ(Indices(data, normals).size(), 6u);
    // The result is the first new value. In base data several vertices may share a value, so the
    // number of values and the number of indices are independent.
    EXPECT_EQ(data->AddFieldValues(positions, 3), 0);
    EXPECT_EQ(Indices(data, positions).size(), 6u) << "base values do not grow the indices";

    CDmeVertexDeltaData* delta = MakeDelta();
    const int offsets = delta->CreateStandardField(FIELD_POSITION);
    // In delta data each value goes with one index, so the index array grows with the values: 5,
    // then 5 + 3 = 8.
    EXPECT_EQ(delta->AddFieldValues(offsets, 5), 0);
    EXPECT_EQ(delta->AddFieldValues(offsets, 3), 5);
    EXPECT_EQ(delta->GetFieldValueCount(offsets), 8);
    EXPECT_EQ(Indices(delta, offsets).size(), 8u);
    // Removing the data empties values and indices but keeps the field, so its number remains
    // usable.
    delta->RemoveAllFieldData(offsets);
    EXPECT_EQ(delta->GetFieldValueCount(offsets), 0);
    EXPECT_EQ(Indices(delta, offsets).size(), 0u);
}

TEST_F(VertexDataTest, VerticesUsingAValue) {
    // Eight values, numbered 0 to 7, and three vertices; vertices 0 and 2 share value 7.
    CDmeVertexData* data = MakePositions(8, {7, 2, 7});
    const int positions = data->FindFieldIndex(FIELD_POSITION);
    EXPECT_EQ(data->GetVerticesUsingValue(positions, 7), (std::vector<int>{0, 2}));
    EXPECT_EQ(data->GetVerticesUsingValue(positions, 2), (std::vector<int>{1}));
    // Value 3 exists but is unused, 8 is one past the last value, and -1 is no field. All give an
    // empty list and no error.
    EXPECT_TRUE(data->GetVerticesUsingValue(positions, 3).empty());
    EXPECT_TRUE(data->GetVerticesUsingValue(positions, 8).empty());
    EXPECT_TRUE(data->GetVerticesUsingValue(-1, 7).empty());

    // Our own index writes are seen at once.
    const int moved[1] = {99};
    // Index 99 is accepted although there are only 8 values: SetFieldIndices checks the range of
    // vertices, not what the indices point to.
    ASSERT_TRUE(data->SetFieldIndices(positions, 2, 1, moved));
    EXPECT_EQ(data->GetVerticesUsingValue(positions, 7), (std::vector<int>{0})) << "99 belongs to no value";
    EXPECT_TRUE(data->GetVerticesUsingValue(positions, 99).empty());
    // The new vertex, number 3, gets index 0 and so becomes the first user of value 0.
    data->AddVertices(1);
    EXPECT_EQ(data->GetVerticesUsingValue(positions, 0), (std::vector<int>{3}));
}

// Writes are all or nothing: a range that does not fit entirely changes no element and returns
// false.
TEST_F(VertexDataTest, WritesOutsideAnArrayDoNothing) {
    CDmeVertexData* data = MakePositions(2, {0, 1});
    const int positions = data->FindFieldIndex(FIELD_POSITION);
    const Vector v[3] = {Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)};
    const int i[3] = {1, 1, 1};
    // Start 1 plus count 2 ends at 3, past the two values, though the first of them would fit.
    EXPECT_FALSE(data->SetFieldValues(positions, 1, 2, AT_VECTOR3, v));
    EXPECT_FALSE(data->SetFieldValues(positions, -1, 1, AT_VECTOR3, v));
    EXPECT_FALSE(data->SetFieldIndices(positions, 0, 3, i));
    // Start plus count exceeds the int range here, so the bounds check has to hold without relying
    // on that sum.
    EXPECT_FALSE(data->SetFieldIndices(positions, 2147483647, 1, i));
    // The data has one field, number 0. An unknown field number makes a write return false and
    // AddFieldValues return -1.
    EXPECT_FALSE(data->SetFieldValues(17, 0, 1, AT_VECTOR3, v));
    EXPECT_EQ(data->AddFieldValues(17, 1), -1);
    // Confirms that the refused writes left nothing behind, not even the part that was in range.
    EXPECT_EQ((*data->GetPositionValues())[1].x, 0.0f);
    EXPECT_EQ(Indices(data, positions), (std::vector<int>{0, 1}));
    EXPECT_TRUE(data->SetFieldValues(positions, 1, 1, AT_VECTOR3, v));
    EXPECT_EQ((*data->GetPositionValues())[1].z, 3.0f);
    // Position 0 is still the zero vector, so the longest is (1, 2, 3): 1 + 4 + 9 = 14.
    EXPECT_FLOAT_EQ(data->GetMaxPositionLength(), std::sqrt(14.0f));
}

TEST_F(VertexDataTest, FieldsIdsAndCountsSurviveBothEncodings) {
    for (const char* encoding : {"binary", "keyvalues2"}) {
        SCOPED_TRACE(encoding);
        // Three positions used by four vertices, with value 1 shared by vertices 1 and 3.
        CDmeVertexData* data = MakePositions(3, {0, 1, 2, 1});
        data->CreateField("texcoord$1", AT_VECTOR2_ARRAY);
        const int normals = data->CreateStandardField(FIELD_NORMAL);
        data->AddFieldValues(normals, 1);
        int weights = -1, joints = -1;
        data->CreateJointFields(weights, joints);
        // Nine is 3 positions times 3 joints. The joint arrays follow the positions, not the 4
        // vertices.
        data->AddFieldValues(weights, 9);
        data->AddFieldValues(joints, 9);

        // Names and standard ids are copied out before the read, because data does not survive it.
        std::vector<std::string> names;
        for (int f = 0; f < data->GetFieldCount(); ++f) names.push_back(data->GetFieldName(f));
        std::vector<int> ids;
        for (int id = 0; id < STANDARD_FIELD_COUNT; ++id) ids.push_back(data->FindFieldIndex(StandardFieldId_t(id)));

        // Reading the same ids replaces `data`.
        const std::string file = std::string("/tmp/vertexdatatest/") + encoding + ".dmx";
        CDmeVertexData* read = CastElement<CDmeVertexData>(Read(Write(encoding, data), encoding, file.c_str()));
        ASSERT_NE(read, nullptr);
        // Positions, texcoord$1, normals and the two joint fields, expected back under the same
        // numbers.
        ASSERT_EQ(read->GetFieldCount(), 5);
        for (int f = 0; f < read->GetFieldCount(); ++f) EXPECT_EQ(read->GetFieldName(f), names[size_t(f)]);
        for (int id = 0; id < STANDARD_FIELD_COUNT; ++id)
            EXPECT_EQ(read->FindFieldIndex(StandardFieldId_t(id)), ids[size_t(id)]) << id;
        EXPECT_EQ(read->GetVertexCount(), 4);
        EXPECT_EQ(read->GetJointCount(), 3);
        EXPECT_TRUE(read->HasSkinningData());
        // The lookup from value to vertices works on data that came from a file, without a call to
        // rebuild it.
        EXPECT_EQ(read->GetVerticesUsingValue(read->FindFieldIndex(FIELD_POSITION), 1), (std::vector<int>{1, 3}));
        // Clears the elements of this encoding before the next pass builds its own.
        ResetDataModel();
    }
}

TEST_F(VertexDataTest, AFileNamingAFieldWithoutItsIndicesLacksTheField) {
    CDmeVertexData* data = MakePositions(2, {0, 1});
    data->CreateStandardField(FIELD_COLOR);
    // The vertex format still lists "colors" and the values are written, but the index attribute
    // is gone. On reading, such a field is left out while the others load as usual.
    data->RemoveAttribute("colorsIndices");
    CDmeVertexData* read = CastElement<CDmeVertexData>(Read(Write("keyvalues2", data), "keyvalues2", "/tmp/vdt/c.dmx"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->FindFieldIndex("colors"), -1);
    EXPECT_EQ(read->FindFieldIndex(FIELD_COLOR), -1);
    // Positions come first in the format, so their number is not affected by the dropped field.
    EXPECT_EQ(read->FindFieldIndex("positions"), 0);
    EXPECT_EQ(read->GetVertexCount(), 2);
}

// The vertex count comes from the index arrays. Joint fields have none, so six joint values still
// make no vertices, although both fields are found.
TEST_F(VertexDataTest, OnlyJointFieldsInAFileGiveNoVertices) {
    CDmeVertexData* data = MakeBase();
    int weights = -1, joints = -1;
    data->CreateJointFields(weights, joints);
    data->AddFieldValues(weights, 6);
    data->AddFieldValues(joints, 6);
    CDmeVertexData* read = CastElement<CDmeVertexData>(Read(Write("binary", data), "binary", "/tmp/vdt/j.dmx"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetFieldCount(), 2);
    EXPECT_EQ(read->GetVertexCount(), 0);
}
