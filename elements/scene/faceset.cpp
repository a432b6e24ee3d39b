/*
 * Stores polygons as one flat index list and walks it with a caller-held cursor, which counting
 * uses too.
 */
#include "elements/scene/faceset.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeFaceSet, CDmeFaceSet)

void CDmeFaceSet::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Faces.Init(this, "faces");
    m_Material.Init(this, "material", "DmeMaterial");
}

// With faces {-1, 0, 1, 2, -1, 3, 4, 5} and cursor 0, the calls give first 1, count 3, then first
// 5, count 3, then false.
bool CDmeFaceSet::NextPolygon(int& cursor, int& first, int& count) const {
    const CUtlVector<int>& faces = m_Faces.Get();
    const int n = faces.Count();
    if (cursor < 0) cursor = 0;
    while (cursor < n && faces[cursor] == -1) ++cursor;
    if (cursor >= n) return false;
    first = cursor;
    while (cursor < n && faces[cursor] != -1) ++cursor;
    count = cursor - first;
    if (cursor < n) ++cursor;
    return true;
}

int CDmeFaceSet::GetPolygonCount() const {
    int cursor = 0, first = 0, count = 0, polygons = 0;
    while (NextPolygon(cursor, first, count)) ++polygons;
    return polygons;
}
