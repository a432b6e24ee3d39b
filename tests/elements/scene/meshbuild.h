// Builders of small vertex data for the geometry and drawing tests.
#pragma once

#include <vector>

#include "elements/scene/vertexdata.h"

template <class T>
int AddTestField(CDmeVertexDataBase* state, StandardFieldId_t id, DmAttributeType_t valueType,
                 const std::vector<T>& values, const std::vector<int>& indices) {
    const int field = state->CreateStandardField(id);
    state->AddFieldValues(field, int(values.size()));
    if (!values.empty()) state->SetFieldValues(field, 0, int(values.size()), valueType, values.data());
    if (!indices.empty()) {
        // A delta's index array grows with its values; a base state's with its vertices.
        if (state->IsVertexDeltaData() && indices.size() > values.size())
            state->AddFieldValues(field, int(indices.size() - values.size()));
        state->SetFieldIndices(field, 0, int(indices.size()), indices.data());
    }
    return field;
}

// A base state with positions (and the vertex count of the index list).
inline CDmeVertexData* MakeBaseState(const char* name, const std::vector<Vector>& positions,
                                     const std::vector<int>& positionIndices) {
    CDmeVertexData* state = CreateTypedElement<CDmeVertexData>(name);
    state->AddVertices(int(positionIndices.size()));
    AddTestField(state, FIELD_POSITION, AT_VECTOR3, positions, positionIndices);
    return state;
}

inline std::vector<int> Iota(int n) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = i;
    return v;
}
