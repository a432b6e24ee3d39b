// Vertex data: named per-vertex fields of a mesh state. Each field is a value
// array attribute and an int_array "<name>Indices" giving every vertex the
// index of its value, so vertices can share values. The joint fields
// "jointWeights" and "jointIndices" have no index array: they hold
// "jointCount" entries per value of "positions".
//
// CDmeVertexData holds a base state (full values), CDmeVertexDeltaData a
// delta state: value i is an offset for the base value named by index
// entry i, and its value and index arrays keep the same length.
//
// Files are untrusted: index entries outside the values belong to no
// vertex list, joint influences past the arrays read as weight 0 / joint 0,
// a negative "jointCount" counts as 0, and writes outside an array do
// nothing.
#pragma once

#include <string>
#include <vector>

#include "datamodel/dmarray.h"
#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

enum StandardFieldId_t : int {
    FIELD_POSITION = 0,
    FIELD_NORMAL,
    FIELD_TANGENT,
    FIELD_TEXCOORD,
    FIELD_COLOR,
    FIELD_JOINT_WEIGHTS,
    FIELD_JOINT_INDICES,
    FIELD_BALANCE,
    FIELD_MORPH_SPEED,
    FIELD_WRINKLE,
    FIELD_WEIGHT,
    FIELD_CLOTH_ENABLE,
    STANDARD_FIELD_COUNT
};

// Name and attribute type of a standard field; null / AT_UNKNOWN out of range.
const char* StandardFieldName(int standardId);
DmAttributeType_t StandardFieldType(int standardId);

class CDmeVertexDataBase : public CDmElement {
    DECLARE_ELEMENT(CDmeVertexDataBase, CDmElement)
public:
    void RegisterAttributes() override;
    void Unserialized() override;
    void ResolveElement() override;
    virtual bool IsVertexDeltaData() const { return false; }

    // Field indices are positions in the field table; -1 is no field.
    int FindFieldIndex(const char* name) const;
    int FindFieldIndex(StandardFieldId_t id) const;
    int GetFieldCount() const { return int(m_Fields.size()); }
    const char* GetFieldName(int field) const;
    // -1 for the joint fields (CreateJointFields makes those).
    int CreateField(const char* name, DmAttributeType_t type);
    int CreateStandardField(StandardFieldId_t id);
    void CreateJointFields(int& weightsField, int& indicesField);
    // Appends default values; the index of the first, -1 for no field.
    int AddFieldValues(int field, int count);
    // From raw values of the given attribute value type; false (nothing
    // written) when the range leaves the array.
    bool SetFieldValues(int field, int first, int count, DmAttributeType_t valueType, const void* data);
    bool SetFieldIndices(int field, int first, int count, const int* indices);
    void RemoveAllFieldData(int field);
    // The index of the first new vertex.
    int AddVertices(int count);
    int GetVertexCount() const { return m_nVertexCount; }

    // The vertices whose index entry names the value, ascending.
    const std::vector<int>& GetVerticesUsingValue(int field, int valueIndex);

    // "jointCount", 0 when negative.
    int GetJointCount() const;
    bool HasSkinningData() const;
    // Influence k of position value p; 0 past the arrays.
    float GetJointWeight(int positionValue, int k) const;
    int GetJointIndex(int positionValue, int k) const;

    // A shared empty array when the field does not exist; null when the
    // attribute is missing or of another type.
    const CUtlVector<Vector>* GetPositionValues() const;
    const CUtlVector<Vector>* GetNormalValues() const;
    const CUtlVector<float>* GetBalanceValues() const;
    // The index array of a field; a shared empty array for an index outside
    // the table, null when the field has none.
    const CUtlVector<int>* GetFieldIndices(int field) const;
    const CUtlVector<int>* GetStandardFieldIndices(StandardFieldId_t id) const;
    // The value array attribute of a field, null when missing.
    CDmAttribute* GetFieldValueAttribute(int field) const;
    CDmAttribute* GetFieldIndexAttribute(int field) const;
    int GetFieldValueCount(int field) const;
    float GetMaxPositionLength() const;
    bool GetFlipVCoordinates() const { return m_FlipVCoordinates.Get(); }
    void SetFlipVCoordinates(bool flip) { m_FlipVCoordinates.Set(flip); }
    const CDmMemberArray<CUtlSymbolLarge>& VertexFormat() const { return m_VertexFormat; }

protected:
    struct VertexField {
        std::string name;
        DmAttributeHandle_t valueAttribute = DMATTRIBUTE_HANDLE_INVALID;
        DmAttributeHandle_t indexAttribute = DMATTRIBUTE_HANDLE_INVALID;
        std::vector<std::vector<int>> verticesOfValue;
        bool stale = true;
    };
    void AddToVertexFormat(const char* name);
    void ComputeFieldInfo();
    void CheckStandardField(int field, const char* name, DmAttributeType_t type);
    void ComputeVertexCount();
    void MarkStale(int field);
    void MarkAllStale();
    template <class T>
    const CUtlVector<T>* StandardValues(StandardFieldId_t id) const;
    bool IsField(int field) const { return field >= 0 && field < int(m_Fields.size()); }

    CDmMemberArray<CUtlSymbolLarge> m_VertexFormat;
    CDmMemberVar<int> m_JointCount;
    CDmMemberVar<bool> m_FlipVCoordinates;

    std::vector<VertexField> m_Fields;
    int m_StandardFields[STANDARD_FIELD_COUNT];
    int m_nVertexCount = 0;
};

class CDmeVertexData : public CDmeVertexDataBase {
    DECLARE_ELEMENT(CDmeVertexData, CDmeVertexDataBase)
};

class CDmeVertexDeltaData : public CDmeVertexDataBase {
    DECLARE_ELEMENT(CDmeVertexDeltaData, CDmeVertexDataBase)
public:
    void RegisterAttributes() override;
    bool IsVertexDeltaData() const override { return true; }
    // Creates the "wrinkle" field: per bind texture-coordinate value, the
    // scaled length of the first delta offset that reaches it. Nothing when
    // the delta has no positions, the bind state no texture coordinates, or
    // the delta already has wrinkle.
    void ComputeWrinkleData(float wrinkleScale, CDmeVertexData* bind);

    bool GetCorrected() const { return m_Corrected.Get(); }
    void SetCorrected(bool corrected) { m_Corrected.Set(corrected); }
    bool GetRenderVerts() const { return m_RenderVerts.Get(); }
    void SetRenderVerts(bool render) { m_RenderVerts.Set(render); }

private:
    CDmMemberVar<bool> m_Corrected;
    CDmMemberVar<bool> m_RenderVerts;
};
