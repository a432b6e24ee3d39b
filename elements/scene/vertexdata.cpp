/*
 * Keeps a table of named vertex fields over the element's attributes and answers queries by table
 * index. The attributes own the data; the table holds handles to them, looked up by
 * ComputeFieldInfo from the names in "vertexFormat", and lists leading from each value back to its
 * vertices. Loading builds the table first and then the vertex count, which reads index arrays
 * through it. Edits that change index entries or value counts mark the lists stale, and
 * GetVerticesUsingValue rebuilds them when next asked.
 */
#include "elements/scene/vertexdata.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"

IMPLEMENT_ELEMENT_FACTORY(DmeVertexDataBase, CDmeVertexDataBase)
IMPLEMENT_ELEMENT_FACTORY(DmeVertexData, CDmeVertexData)
IMPLEMENT_ELEMENT_FACTORY(DmeVertexDeltaData, CDmeVertexDeltaData)

namespace {
struct StandardField {
    const char* name;
    DmAttributeType_t type;
};
// Indexed by StandardFieldId_t, so the rows must keep the order of that enum: row 7 is "balance"
// because FIELD_BALANCE is 7.
constexpr StandardField kStandardFields[STANDARD_FIELD_COUNT] = {
    {"positions", AT_VECTOR3_ARRAY},  {"normals", AT_VECTOR3_ARRAY},  {"tangents", AT_VECTOR4_ARRAY},
    {"textureCoordinates", AT_VECTOR2_ARRAY}, {"colors", AT_COLOR_ARRAY}, {"jointWeights", AT_FLOAT_ARRAY},
    {"jointIndices", AT_INT_ARRAY},   {"balance", AT_FLOAT_ARRAY},    {"speed", AT_FLOAT_ARRAY},
    {"wrinkle", AT_FLOAT_ARRAY},      {"weight", AT_FLOAT_ARRAY},     {"cloth_enable", AT_FLOAT_ARRAY},
};

// Picks out the two fields without an index array: ComputeFieldInfo accepts them without one, and
// CreateField refuses them.
bool IsJointFieldName(const char* name) {
    return K_StrCompareNoCase(name, "jointWeights") == 0 || K_StrCompareNoCase(name, "jointIndices") == 0;
}
std::string IndexAttributeName(const char* fieldName) { return std::string(fieldName) + "Indices"; }
DmAttributeHandle_t HandleOf(CDmAttribute* attribute) {
    return attribute ? attribute->GetHandle(true) : DMATTRIBUTE_HANDLE_INVALID;
}
// Adds in 64 bits because the sum can pass INT_MAX: first 2147483647 with count 1 is refused
// instead of wrapping negative. An empty range at first == size fits.
bool RangeFits(int first, int count, int size) {
    return first >= 0 && count >= 0 && int64_t(first) + count <= size;
}
const std::vector<int>& EmptyVertexList() {
    static const std::vector<int> s_empty;
    return s_empty;
}
}  // namespace

const char* StandardFieldName(int standardId) {
    return standardId >= 0 && standardId < STANDARD_FIELD_COUNT ? kStandardFields[standardId].name : nullptr;
}
DmAttributeType_t StandardFieldType(int standardId) {
    return standardId >= 0 && standardId < STANDARD_FIELD_COUNT ? kStandardFields[standardId].type : AT_UNKNOWN;
}

void CDmeVertexDataBase::RegisterAttributes() {
    // The array has no initialiser, and -1 is what FindFieldIndex returns for a standard field the
    // table does not hold.
    for (int& f : m_StandardFields) f = -1;
    m_nVertexCount = 0;
    BaseClass::RegisterAttributes();
    m_VertexFormat.Init(this, "vertexFormat");
    m_JointCount.Init(this, "jointCount", 0);
    m_FlipVCoordinates.Init(this, "flipVCoordinates", false);
}

void CDmeVertexDeltaData::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Corrected.Init(this, "corrected", false);
    m_RenderVerts.Init(this, "renderVerts", false, FATTRIB_DONTSAVE);
}

// A reader may leave any modified flags; the table is built from what was read.
void CDmeVertexDataBase::Unserialized() {
    BaseClass::Unserialized();
    // Must come before the count, which finds the index arrays through the table. Delta states
    // skip the count because their index arrays have one entry per value, not per vertex.
    ComputeFieldInfo();
    if (!IsVertexDeltaData()) ComputeVertexCount();
    MarkAllStale();
}

void CDmeVertexDataBase::ResolveElement() {
    BaseClass::ResolveElement();
    if (const CDmAttribute* format = m_VertexFormat.GetAttribute(); format && format->IsFlagSet(FATTRIB_MODIFIED))
        ComputeFieldInfo();
    if (!IsVertexDeltaData()) ComputeVertexCount();
    for (int f = 0; f < GetFieldCount(); ++f) {
        const CDmAttribute* indices = GetFieldIndexAttribute(f);
        if (indices && indices->IsFlagSet(FATTRIB_MODIFIED)) MarkStale(f);
    }
}

int CDmeVertexDataBase::FindFieldIndex(const char* name) const {
    if (!name) return -1;
    for (int f = 0; f < GetFieldCount(); ++f)
        if (K_StrCompareNoCase(m_Fields[size_t(f)].name.c_str(), name) == 0) return f;
    return -1;
}

int CDmeVertexDataBase::FindFieldIndex(StandardFieldId_t id) const {
    return id >= 0 && id < STANDARD_FIELD_COUNT ? m_StandardFields[id] : -1;
}

const char* CDmeVertexDataBase::GetFieldName(int field) const {
    return IsField(field) ? m_Fields[size_t(field)].name.c_str() : nullptr;
}

// Resolves the handle on every call, and callers must test for null: a field dropped from the
// format keeps its slot with invalid handles.
CDmAttribute* CDmeVertexDataBase::GetFieldValueAttribute(int field) const {
    return IsField(field) ? g_pDataModel->GetAttribute(m_Fields[size_t(field)].valueAttribute) : nullptr;
}
CDmAttribute* CDmeVertexDataBase::GetFieldIndexAttribute(int field) const {
    return IsField(field) ? g_pDataModel->GetAttribute(m_Fields[size_t(field)].indexAttribute) : nullptr;
}

int CDmeVertexDataBase::GetFieldValueCount(int field) const {
    CDmAttribute* values = GetFieldValueAttribute(field);
    return values ? CDmGenericArrayRef(values).Count() : 0;
}

void CDmeVertexDataBase::AddToVertexFormat(const char* name) {
    for (int i = 0; i < m_VertexFormat.Count(); ++i)
        if (K_StrCompareNoCase(g_pDataModel->GetString(m_VertexFormat[i]), name) == 0) return;
    m_VertexFormat.Edit().AddToTail(g_pDataModel->GetSymbol(name));
}

void CDmeVertexDataBase::ComputeFieldInfo() {
    // Slots are matched by name and none is removed here, so field indices handed out earlier stay
    // good. Clearing the handles first keeps a field that lost its attributes from pointing at old
    // ones.
    for (VertexField& field : m_Fields) field.valueAttribute = field.indexAttribute = DMATTRIBUTE_HANDLE_INVALID;
    for (int i = 0; i < m_VertexFormat.Count(); ++i) {
        const char* name = g_pDataModel->GetString(m_VertexFormat[i]);
        CDmAttribute* values = FindAttribute(name);
        // A listed name becomes a field only with an array of values and, joint fields aside, an
        // int array of indices; otherwise it gets no new slot.
        if (!values || !values->IsArray()) continue;
        CDmAttribute* indices = nullptr;
        if (!IsJointFieldName(name)) {
            indices = FindAttribute(IndexAttributeName(name).c_str());
            if (!indices || indices->GetType() != AT_INT_ARRAY) continue;
        }
        int f = FindFieldIndex(name);
        if (f < 0) {
            f = GetFieldCount();
            VertexField added;
            added.name = name;
            m_Fields.push_back(std::move(added));
            CheckStandardField(f, name, values->GetType());
        }
        m_Fields[size_t(f)].valueAttribute = HandleOf(values);
        m_Fields[size_t(f)].indexAttribute = HandleOf(indices);
    }
}

// On a type mismatch the id is not set: "normals" held as AT_VECTOR4_ARRAY is still found by name,
// but FindFieldIndex(FIELD_NORMAL) does not lead to it.
void CDmeVertexDataBase::CheckStandardField(int field, const char* name, DmAttributeType_t type) {
    for (int id = 0; id < STANDARD_FIELD_COUNT; ++id) {
        if (K_StrCompareNoCase(name, kStandardFields[id].name) != 0) continue;
        if (type == kStandardFields[id].type) m_StandardFields[id] = field;
        else Warning("Standard field %s has incorrect attribute type!\n", name);
        return;
    }
}

// Only joint fields (no index arrays) give 0.
void CDmeVertexDataBase::ComputeVertexCount() {
    // The shortest index array decides, so that each vertex below the count has an entry in all of
    // them: lengths 24 and 20 give 20. -1 means no index array met yet, unlike a length of 0.
    int count = -1;
    for (int f = 0; f < GetFieldCount(); ++f) {
        CDmAttribute* indices = GetFieldIndexAttribute(f);
        if (!indices) continue;
        const int n = CDmArrayRef<int>(indices).Count();
        if (count < 0 || n < count) count = n;
    }
    m_nVertexCount = count < 0 ? 0 : count;
}

void CDmeVertexDataBase::MarkStale(int field) {
    if (IsField(field)) m_Fields[size_t(field)].stale = true;
}
void CDmeVertexDataBase::MarkAllStale() {
    for (VertexField& field : m_Fields) field.stale = true;
}

int CDmeVertexDataBase::CreateField(const char* name, DmAttributeType_t type) {
    if (!name || !*name || IsJointFieldName(name) || !IsArrayType(type)) return -1;
    // Attributes and format entry must exist before ComputeFieldInfo runs, since it adds slots
    // only for listed names whose attributes it finds.
    AddAttribute(name, type);
    AddAttribute(IndexAttributeName(name).c_str(), AT_INT_ARRAY);
    AddToVertexFormat(name);
    ComputeFieldInfo();
    const int field = FindFieldIndex(name);
    if (field < 0) return -1;
    // The shortest index array sets a base state's count, so leaving the new one empty would drop
    // the count to 0 at the next ComputeVertexCount.
    if (!IsVertexDeltaData() && m_nVertexCount > 0) {
        CDmArrayRef<int>(GetFieldIndexAttribute(field)).EnsureCount(m_nVertexCount);
        MarkStale(field);
    }
    return field;
}

int CDmeVertexDataBase::CreateStandardField(StandardFieldId_t id) {
    if (id < 0 || id >= STANDARD_FIELD_COUNT) return -1;
    return CreateField(kStandardFields[id].name, kStandardFields[id].type);
}

void CDmeVertexDataBase::CreateJointFields(int& weightsField, int& indicesField) {
    m_JointCount.Set(3);
    AddAttribute("jointWeights", AT_FLOAT_ARRAY);
    AddAttribute("jointIndices", AT_INT_ARRAY);
    AddToVertexFormat("jointWeights");
    AddToVertexFormat("jointIndices");
    ComputeFieldInfo();
    weightsField = FindFieldIndex("jointWeights");
    indicesField = FindFieldIndex("jointIndices");
}

// Returns where the new values start: with 5 values, adding 3 returns 5 and leaves 8. A count of 0
// or less adds nothing and returns the current length.
int CDmeVertexDataBase::AddFieldValues(int field, int count) {
    CDmAttribute* values = GetFieldValueAttribute(field);
    if (!values) return -1;
    CDmGenericArrayRef ref(values);
    const int first = ref.Count();
    if (count <= 0) return first;
    if (int64_t(first) + count > INT_MAX) return -1;
    ref.EnsureCount(first + count);
    // In a delta state index entry i belongs to value i, so both arrays grow together; a base
    // state's index array follows the vertices instead.
    if (IsVertexDeltaData()) {
        if (CDmAttribute* indices = GetFieldIndexAttribute(field)) CDmArrayRef<int>(indices).EnsureCount(first + count);
    }
    MarkStale(field);
    return first;
}

bool CDmeVertexDataBase::SetFieldValues(int field, int first, int count, DmAttributeType_t valueType,
                                        const void* data) {
    CDmAttribute* values = GetFieldValueAttribute(field);
    if (!values || !data || !RangeFits(first, count, CDmGenericArrayRef(values).Count())) return false;
    if (count == 0) return true;
    // No list goes stale here: the lists depend on the index entries and the number of values, and
    // neither changes.
    GetAttributeOp(values->GetType())->SetMultipleArrayValues(values, first, count, valueType, data);
    return true;
}

bool CDmeVertexDataBase::SetFieldIndices(int field, int first, int count, const int* indices) {
    CDmAttribute* attribute = GetFieldIndexAttribute(field);
    if (!attribute || !indices) return false;
    CDmArrayRef<int> ref(attribute);
    if (!RangeFits(first, count, ref.Count())) return false;
    if (count > 0) ref.SetMultiple(first, count, indices);
    MarkStale(field);
    return true;
}

// A base state keeps its index array, whose length is tied to the vertices; the entries name no
// value until values are added again.
void CDmeVertexDataBase::RemoveAllFieldData(int field) {
    if (CDmAttribute* values = GetFieldValueAttribute(field)) CDmGenericArrayRef(values).RemoveAll();
    if (IsVertexDeltaData()) {
        if (CDmAttribute* indices = GetFieldIndexAttribute(field)) CDmArrayRef<int>(indices).RemoveAll();
    }
    MarkStale(field);
}

// Grows every index array together, so none becomes the shortest and pulls the count back. With 8
// vertices, adding 4 returns 8 and the count becomes 12.
int CDmeVertexDataBase::AddVertices(int count) {
    const int first = m_nVertexCount;
    if (count <= 0 || int64_t(first) + count > INT_MAX) return first;
    m_nVertexCount = first + count;
    for (int f = 0; f < GetFieldCount(); ++f) {
        if (CDmAttribute* indices = GetFieldIndexAttribute(f)) CDmArrayRef<int>(indices).EnsureCount(m_nVertexCount);
    }
    MarkAllStale();
    return first;
}

// Inverts the index array once and serves later calls from the result: indices {0, 1, 0} over two
// values give {0, 2} for value 0 and {1} for value 1. The reference points into the field's lists,
// so do not hold it across a call that rebuilds them.
const std::vector<int>& CDmeVertexDataBase::GetVerticesUsingValue(int field, int valueIndex) {
    CDmAttribute* indexAttribute = GetFieldIndexAttribute(field);
    if (!indexAttribute) return EmptyVertexList();
    VertexField& f = m_Fields[size_t(field)];
    if (f.stale) {
        const int valueCount = GetFieldValueCount(field);
        f.verticesOfValue.assign(size_t(valueCount), std::vector<int>());
        const CDmArrayRef<int> indices(indexAttribute);
        for (int v = 0; v < indices.Count(); ++v) {
            const int value = indices[v];
            if (value >= 0 && value < valueCount) f.verticesOfValue[size_t(value)].push_back(v);
        }
        f.stale = false;
    }
    if (valueIndex < 0 || valueIndex >= int(f.verticesOfValue.size())) return EmptyVertexList();
    return f.verticesOfValue[size_t(valueIndex)];
}

int CDmeVertexDataBase::GetJointCount() const {
    const int count = m_JointCount.Get();
    return count < 0 ? 0 : count;
}

// Asks only that both arrays have some entries, not that they cover every position value;
// GetJointWeight and GetJointIndex give 0 for the rest.
bool CDmeVertexDataBase::HasSkinningData() const {
    if (GetJointCount() == 0) return false;
    const int weights = FindFieldIndex(FIELD_JOINT_WEIGHTS);
    const int indices = FindFieldIndex(FIELD_JOINT_INDICES);
    return weights >= 0 && indices >= 0 && GetFieldValueCount(weights) > 0 && GetFieldValueCount(indices) > 0;
}

// Influences lie in blocks of "jointCount" per position value: with 3 joints, position value 4 and
// k = 1 read entry 4 * 3 + 1 = 13. The product needs 64 bits, and the cast back follows the test
// against Count.
float CDmeVertexDataBase::GetJointWeight(int positionValue, int k) const {
    const int count = GetJointCount();
    if (positionValue < 0 || k < 0 || k >= count) return 0.0f;
    const CUtlVector<float>* weights = StandardValues<float>(FIELD_JOINT_WEIGHTS);
    const int64_t entry = int64_t(positionValue) * count + k;
    return weights && entry < weights->Count() ? (*weights)[int(entry)] : 0.0f;
}

int CDmeVertexDataBase::GetJointIndex(int positionValue, int k) const {
    const int count = GetJointCount();
    if (positionValue < 0 || k < 0 || k >= count) return 0;
    const CUtlVector<int>* joints = StandardValues<int>(FIELD_JOINT_INDICES);
    const int64_t entry = int64_t(positionValue) * count + k;
    return joints && entry < joints->Count() ? (*joints)[int(entry)] : 0;
}

// An absent field gives a static empty array, one for each T, that callers can loop over. The type
// test must precede GetValue, which reads the attribute as an array of T.
template <class T>
const CUtlVector<T>* CDmeVertexDataBase::StandardValues(StandardFieldId_t id) const {
    static const CUtlVector<T> s_empty;
    const int field = FindFieldIndex(id);
    if (field < 0) return &s_empty;
    const CDmAttribute* values = GetFieldValueAttribute(field);
    if (!values || values->GetType() != ArrayTypeOf<T>()) return nullptr;
    return &values->GetValue<CUtlVector<T>>();
}

const CUtlVector<Vector>* CDmeVertexDataBase::GetPositionValues() const {
    return StandardValues<Vector>(FIELD_POSITION);
}
const CUtlVector<Vector>* CDmeVertexDataBase::GetNormalValues() const { return StandardValues<Vector>(FIELD_NORMAL); }
const CUtlVector<float>* CDmeVertexDataBase::GetBalanceValues() const { return StandardValues<float>(FIELD_BALANCE); }

const CUtlVector<int>* CDmeVertexDataBase::GetFieldIndices(int field) const {
    static const CUtlVector<int> s_empty;
    if (!IsField(field)) return &s_empty;
    const CDmAttribute* indices = GetFieldIndexAttribute(field);
    return indices && indices->GetType() == AT_INT_ARRAY ? &indices->GetValue<CUtlVector<int>>() : nullptr;
}

const CUtlVector<int>* CDmeVertexDataBase::GetStandardFieldIndices(StandardFieldId_t id) const {
    return GetFieldIndices(FindFieldIndex(id));
}

// Compares lengths from the origin, starting at 0, so an empty or unreadable position array gives
// 0.
float CDmeVertexDataBase::GetMaxPositionLength() const {
    const CUtlVector<Vector>* positions = GetPositionValues();
    float longest = 0.0f;
    if (!positions) return longest;
    for (const Vector& p : *positions) longest = std::max(longest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    return longest;
}
