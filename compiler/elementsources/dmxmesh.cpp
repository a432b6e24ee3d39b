/*
 * Turns the meshes hanging below a DMX model into the position, weight, normal, texture coordinate
 * and face arrays of the shared scratch returned by g_sourceMesh(). LoadDmxMeshes walks the dag
 * tree, accumulating world matrices and the nearest joint, and hands the meshes it meets to
 * LoadDmxMesh, which checks the indices, appends the values and then emits faces. Several meshes
 * share the same arrays, so local indices are shifted by the array sizes found on entry. The node
 * map and source->nodes must already be filled, because weights are written as node numbers from
 * that map.
 */
#include "compiler/elementsources/dmxsource.h"

#include "compiler/sources/sourcemesh.h"
#include "compiler/state/sourcehelpers.h"
#include "elements/scene/dmematerial.h"
#include "elements/scene/mesh.h"
#include "elements/scene/meshgeometry.h"
#include "elements/scene/model.h"
#include "elements/scene/transformlist.h"
#include "platform/base/logging.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>

namespace {

// Tested against g_compileState.modelFlags in LoadDmxMesh: when the bit is set, four-cornered
// polygons stay one face instead of being split into triangles.
constexpr uint32_t kKeepQuadsFlag = 0x80000;

// Inputs shared by the meshes of one LoadDmxMeshes call. The pointers are borrowed, so what they
// point to must outlive it.
struct MeshContext {
    s_loadedsource_t* source;
    CDmeModel* model;
    float scale;
    const DmxNodeMap* map;
    std::vector<matrix3x4_t> bindMatrices;  // per joint, local to its parent
};

// The inverse transpose of the rotation part, for normals of a matrix that
// may scale or shear; identity when it cannot be inverted.
matrix3x4_t NormalMatrix(const matrix3x4_t& m) {
    matrix3x4_t out;
    // Set before the determinant test so the early return yields a usable matrix, and so the
    // translation column stays zero once the 3x3 part is overwritten.
    Mat34_SetIdentity(out);
    const float a = m[0][0], b = m[0][1], c = m[0][2];
    const float d = m[1][0], e = m[1][1], f = m[1][2];
    const float g = m[2][0], h = m[2][1], i = m[2][2];
    const float cofactor[3][3] = {{e * i - f * h, f * g - d * i, d * h - e * g},
                                  {c * h - b * i, a * i - c * g, b * g - a * h},
                                  {b * f - c * e, c * d - a * f, a * e - b * d}};
    // For a matrix that scales x by 2, the cofactors are diag(1, 2, 2) and det is 2, giving
    // diag(0.5, 1, 1): normals shrink along the axis where positions stretch, which keeps them
    // perpendicular to the surface.
    const float det = a * cofactor[0][0] + b * cofactor[0][1] + c * cofactor[0][2];
    if (det == 0.0f || !std::isfinite(det)) return out;
    // (M^-1)^T = cofactor matrix / det.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) out[r][col] = cofactor[r][col] / det;
    return out;
}

// A field in use: its values and per-vertex indices, checked against the
// vertex count and the value count. A bad index is fatal: it would point
// into another mesh's values.
template <class T>
struct CheckedField {
    const CUtlVector<T>* values = nullptr;
    const CUtlVector<int>* indices = nullptr;
    bool Present() const { return values && indices; }
    int Index(int vertex) const { return (*indices)[vertex]; }
};

template <class T>
CheckedField<T> CheckField(const CDmeMesh* mesh, const CDmeVertexData* vd, int field, int vertexCount) {
    CheckedField<T> out;
    // A missing field is not an error: the result is empty and callers test Present() before they
    // use Index().
    if (field < 0) return out;
    out.values = DmxFieldValues<T>(vd, field);
    out.indices = vd->GetFieldIndices(field);
    if (!out.values || !out.indices) return CheckedField<T>();
    // Checked before the loop below, which reads one index per vertex and would run past a shorter
    // array.
    if (out.indices->Count() != vertexCount)
        MdlError("Encountered a mesh with invalid geometry (different number of indices for various data fields)\n");
    for (int v = 0; v < vertexCount; ++v) {
        const int index = (*out.indices)[v];
        if (index < 0 || index >= out.values->Count())
            MdlError("DmeMesh[%s] field \"%s\": index %d of vertex %d is outside its %d values\n", mesh->GetName(),
                     vd->GetFieldName(field), index, v, out.values->Count());
    }
    return out;
}

// Prefers the material's own name, then the face set's name, then "default", and finally applies
// the texture replacements.
std::string FaceSetMaterialName(const CDmeFaceSet* faceSet) {
    std::string name;
    if (const CDmeMaterial* material = CastElement<CDmeMaterial>(faceSet->GetMaterial()))
        name = material->GetMaterialName();
    else if (faceSet->GetName() && faceSet->GetName()[0])
        name = faceSet->GetName();
    else
        name = "default";
    if (name.size() > 259) name.resize(259);
    // The first matching entry wins and its result is not looked up again: with a->b and b->c, the
    // name a becomes b. An entry with an empty source name matches whatever name arrives, hiding
    // the entries after it.
    for (const s_texturereplacement_t& replacement : g_compileState.textureReplacements) {
        if (replacement.sourceName[0] == 0 || strcasecmp(replacement.sourceName, name.c_str()) == 0) {
            name = replacement.replacementName;
            break;
        }
    }
    return name;
}

// Drops the extension but keeps the directory, and ignores case: "NULL.vmt" is null, while
// "models/null" is not.
bool IsNullMaterialName(const std::string& name) {
    std::string stem = name;
    const size_t dot = stem.find_last_of('.');
    const size_t slash = stem.find_last_of("/\\");
    // A dot starts an extension only after the last slash; otherwise "v1.2/metal" would be cut to
    // "v1".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
    return strcasecmp(stem.c_str(), "null") == 0;
}

int MaterialSlotOf(s_loadedsource_t* source, const std::string& name) {
    const bool relative = name.find_first_of("/\\") != std::string::npos;
    const int material = AddMaterialName(name.c_str(), relative);
    if (material >= 0 && material < MAXSOURCEMATERIALS) source->materialMap[material] = material;
    // Read before AssignMaterialSlot, since afterwards a first use could not be told from a
    // repeat, and the verbose message is for first uses.
    const bool wasUnassigned = g_materials[material].slot == -1;
    const int slot = AssignMaterialSlot(material);
    if (wasUnassigned && g_verbose) Msg("material %d %d %s\n", material, slot, name.c_str());
    return slot;
}

// Area-weighted normals per position value, for a mesh that stores none
// (the corners' normal indices would otherwise point into another mesh).
std::vector<Vector> ComputeAreaWeightedNormals(const CDmeMesh* mesh, const std::vector<Vector>& worldPositions,
                                               const CheckedField<Vector>& positions) {
    // One sum per position value rather than per vertex, so faces that share a position are
    // smoothed together and the position index doubles as the normal index.
    std::vector<Vector> normals(worldPositions.size(), Vector(0, 0, 0));
    for (int s = 0; s < mesh->GetFaceSetCount(); ++s) {
        const CDmeFaceSet* faceSet = mesh->GetFaceSet(s);
        if (!faceSet) continue;
        const CUtlVector<int>& faces = faceSet->GetFaces();
        int cursor = 0, first = 0, count = 0;
        while (faceSet->NextPolygon(cursor, first, count)) {
            // Fans the polygon from its first corner: four corners give 0 1 2 and 0 2 3. Fewer
            // than three corners add nothing.
            for (int k = 1; k + 1 < count; ++k) {
                const int p0 = positions.Index(faces[first]);
                const int p1 = positions.Index(faces[first + k]);
                const int p2 = positions.Index(faces[first + k + 1]);
                // Twice the area in its length: larger faces weigh more.
                const Vector n = CrossProduct(worldPositions[(size_t)p1] - worldPositions[(size_t)p0],
                                              worldPositions[(size_t)p2] - worldPositions[(size_t)p0]);
                // Added unnormalized to keep that weight: a right triangle with legs of 2
                // contributes length 4, one with legs of 1 contributes length 1.
                for (int p : {p0, p1, p2}) normals[(size_t)p] = normals[(size_t)p] + n;
            }
        }
    }
    for (Vector& n : normals) {
        const float length = n.Length();
        // Positions that no face uses, or whose face normals cancel out, have a zero sum; they get
        // +z instead of a division by zero.
        n = length > 0.0f ? n * (1.0f / length) : Vector(0, 0, 1);
    }
    return normals;
}

// Keeps a fixed order: check the indices, note the array sizes, append the values, then build
// faces. Bad data is reported through MdlError; the result is true both for a loaded mesh and for
// one without positions.
bool LoadDmxMesh(MeshContext& ctx, CDmeDag* dag, CDmeMesh* mesh, CDmeVertexData* vd, const matrix3x4_t& world,
                 int joint) {
    SourceMeshScratch& s = g_sourceMesh();
    s_loadedsource_t* source = ctx.source;
    const DmxNodeMap& map = *ctx.map;
    // Unit normals, and normals of one position closer than the blend
    // angle merged, before any index is read.
    mesh->NormalizeAndMergeNormals(g_normalBlendCosine);

    // The positions field's index array sets the vertex count; every other
    // field in use must match it.
    const int positionField = vd->FindFieldIndex(FIELD_POSITION);
    const CUtlVector<int>* positionIndices = positionField >= 0 ? vd->GetFieldIndices(positionField) : nullptr;
    const int vertexCount = positionIndices ? positionIndices->Count() : 0;
    const CheckedField<Vector> positions = CheckField<Vector>(mesh, vd, positionField, vertexCount);
    const CheckedField<Vector> normals = CheckField<Vector>(mesh, vd, vd->FindFieldIndex(FIELD_NORMAL), vertexCount);
    CheckedField<Vector2D> texCoords[MAXSTUDIOTEXCOORDS];
    texCoords[0] = CheckField<Vector2D>(mesh, vd, vd->FindFieldIndex(FIELD_TEXCOORD), vertexCount);
    // Extra sets are read up to the first gap: with texcoord$1 and texcoord$3 but no texcoord$2,
    // set 3 is left out.
    for (int c = 1; c < MAXSTUDIOTEXCOORDS; ++c) {
        char name[32];
        std::snprintf(name, sizeof(name), "texcoord$%d", c);
        const int field = vd->FindFieldIndex(name);
        if (field < 0) break;
        texCoords[c] = CheckField<Vector2D>(mesh, vd, field, vertexCount);
        if (!texCoords[c].Present()) break;
    }
    // Only the checks matter here: RecordDmxBalanceAndSpeed later gets the vertex data itself, so
    // a bad index in these two fields has to be caught before that.
    CheckField<float>(mesh, vd, vd->FindFieldIndex(FIELD_BALANCE), vertexCount);
    CheckField<float>(mesh, vd, vd->FindFieldIndex(FIELD_MORPH_SPEED), vertexCount);
    if (!positions.Present()) return true;  // nothing to draw

    // Every "faces" entry must name a vertex of this mesh.
    for (int f = 0; f < mesh->GetFaceSetCount(); ++f) {
        const CDmeFaceSet* faceSet = mesh->GetFaceSet(f);
        if (!faceSet) continue;
        const CUtlVector<int>& faces = faceSet->GetFaces();
        // -1 is let through because it ends a polygon in the list; the other entries become
        // subscripts in CheckedField::Index, which does no test of its own.
        for (int i = 0; i < faces.Count(); ++i)
            if (faces[i] < -1 || faces[i] >= vertexCount)
                MdlError("DmeMesh[%s] face set \"%s\": \"faces\" entry %d is %d, outside its %d vertices\n",
                         mesh->GetName(), faceSet->GetName(), i, faces[i], vertexCount);
    }

    // Taken before anything is appended. With 100 positions already stored, local position 5 of
    // this mesh becomes 105; sizes taken later would shift the faces past their own values.
    const int positionBase = (int)s.positions.size();
    const int normalBase = (int)s.normals.size();
    int texBase[MAXSTUDIOTEXCOORDS];
    for (int c = 0; c < MAXSTUDIOTEXCOORDS; ++c) texBase[c] = (int)s.texCoords[c].size();

    // The default node of the mesh's vertices.
    int defaultNode = map.defaultRoot;
    if (joint >= 0 && joint < (int)map.nodeOfJoint.size() && map.nodeOfJoint[(size_t)joint] >= 0)
        defaultNode = map.nodeOfJoint[(size_t)joint];
    const int k = vd->HasSkinningData() ? vd->GetJointCount() : 0;
    // Protects the fixed arrays bones and weights below, which hold MAXSTUDIOBONEWEIGHTS entries.
    if (k > MAXSTUDIOBONEWEIGHTS) MdlError("Too many bone influences per vertex!\n");
    // An unskinned mesh without a joint node follows the skeleton node that has the same name as
    // its dag, if there is one. The loop stops short of defaultRoot, and the comparison is
    // case-sensitive.
    if (k == 0 && defaultNode == map.defaultRoot && dag) {
        for (int n = 0; n < map.defaultRoot; ++n) {
            if (std::strcmp(source->nodes[(size_t)n].name, dag->GetName()) == 0) {
                defaultNode = n;
                break;
            }
        }
    }

    // Positions and their weights.
    const CUtlVector<Vector>& positionValues = *positions.values;
    std::vector<Vector> worldPositions((size_t)positionValues.Count());
    bool warned[256] = {};
    // Runs over position values, not vertices, so joints and weights are looked up by value too
    // and s.weights gains one entry for each position pushed.
    for (int p = 0; p < positionValues.Count(); ++p) {
        worldPositions[(size_t)p] = Mat34_VectorTransform(world, positionValues[p]);
        s.positions.push_back(worldPositions[(size_t)p] * ctx.scale);
        SourceBoneWeight weight;
        int bones[MAXSTUDIOBONEWEIGHTS] = {};
        float weights[MAXSTUDIOBONEWEIGHTS] = {};
        int count = 0;
        for (int i = 0; i < k; ++i) {
            const int j = vd->GetJointIndex(p, i);
            const float w = vd->GetJointWeight(p, i);
            // Written as a negation so that a NaN weight is skipped along with zero and negative
            // ones.
            if (!(w > 0.0f)) continue;
            int node = -1;
            if (j >= 0 && j < (int)map.nodeOfJoint.size()) node = map.nodeOfJoint[(size_t)j];
            // An influence on an unmapped joint keeps its weight but moves to the default node.
            // The warning appears once per joint index below 256 within this mesh.
            if (node < 0) {
                node = defaultNode;
                if (j >= 0 && j < 256 && !warned[j]) {
                    warned[j] = true;
                    MdlWarning(
                        "DmeMesh[%s] Verts Assigned To DmeModel.jointList[%d] Which Isn't Mapped To The Dag "
                        "Hierarchy\n",
                        dag ? dag->GetName() : mesh->GetName(), j);
                }
            }
            bones[count] = node;
            weights[count] = w;
            ++count;
        }
        if (count == 0) {
            // Unskinned, or no usable influence: the default node carries it.
            bones[0] = defaultNode;
            weights[0] = 1.0f;
            count = 1;
        }
        count = NormalizeBoneWeights(count, bones, weights);
        weight.count = count;
        for (int i = 0; i < count; ++i) {
            weight.bone[i] = bones[i];
            weight.weight[i] = weights[i];
        }
        s.weights.push_back(weight);
    }

    // Normals, rotated by the inverse transpose of the world matrix.
    const matrix3x4_t normalMatrix = NormalMatrix(world);
    if (normals.Present()) {
        const CUtlVector<Vector>& normalValues = *normals.values;
        for (int i = 0; i < normalValues.Count(); ++i) {
            const Vector& n = normalValues[i];
            // The small addend avoids dividing by zero: a zero normal stays zero, fails the length
            // test and draws the warning, yet is still stored so that later indices keep their
            // place.
            const Vector unit = n * (1.0f / (n.Length() + 1.1920929e-7f));
            if (std::fabs(unit.Length() - 1.0f) > 0.01f)
                MdlWarning("Non-Unit Length Normal [%d] < %8.6f %8.6f %8.6f >\n", i, unit.x, unit.y, unit.z);
            s.normals.push_back(Mat34_VectorRotate(normalMatrix, unit));
        }
    } else {
        MdlWarning("DmeMesh[%s] has no normals, computing them from its faces\n", mesh->GetName());
        // These come from world positions, so they skip normalMatrix. One is stored per position
        // value, which lets fillCorner use the position index for them.
        for (const Vector& n : ComputeAreaWeightedNormals(mesh, worldPositions, positions)) s.normals.push_back(n);
    }

    RecordDmxBalanceAndSpeed(vd, *positions.indices, positionBase, positionValues.Count());
    // Delta states get the same bases as the mesh itself; -1 takes the place of the texture base
    // when set 0 is absent.
    for (int d = 0; d < mesh->GetDeltaStateCount(); ++d)
        if (const CDmeVertexDeltaData* delta = mesh->GetDeltaState(d))
            LoadDmxDeltaState(mesh, delta, vd, world, normalMatrix, ctx.scale, positionBase, normalBase,
                              texCoords[0].Present() ? texBase[0] : -1, normals.Present());

    // Texture coordinates, with the v flip the vertex data asks for.
    const bool flipV = vd->GetFlipVCoordinates();
    for (int c = 0; c < MAXSTUDIOTEXCOORDS; ++c) {
        if (!texCoords[c].Present()) continue;
        for (const Vector2D& uv : *texCoords[c].values)
            s.texCoords[c].push_back(Vector2D(uv.x, flipV ? 1.0f - uv.y : uv.y));
        s.texCoordCount[c] = (int)s.texCoords[c].size();
    }

    // Turns local vertex v into indices of the shared arrays. Texture sets the mesh lacks get -1
    // rather than an index into another mesh's values.
    auto fillCorner = [&](SourceFace& face, int corner, int v) {
        face.position[corner] = positions.Index(v) + positionBase;
        face.normal[corner] = (normals.Present() ? normals.Index(v) : positions.Index(v)) + normalBase;
        for (int c = 0; c < MAXSTUDIOTEXCOORDS; ++c)
            face.texCoord[corner][c] = texCoords[c].Present() ? texCoords[c].Index(v) + texBase[c] : -1;
    };

    const bool keepQuads = (g_compileState.modelFlags & kKeepQuadsFlag) != 0;
    std::vector<int> triangles;
    for (int f = 0; f < mesh->GetFaceSetCount(); ++f) {
        const CDmeFaceSet* faceSet = mesh->GetFaceSet(f);
        if (!faceSet) continue;
        const std::string name = FaceSetMaterialName(faceSet);
        // Tested before MaterialSlotOf, so null faces neither produce geometry nor take up a
        // material slot; their positions stay in the scratch.
        if (IsNullMaterialName(name)) continue;
        const int slot = MaterialSlotOf(source, name);
        const CUtlVector<int>& faces = faceSet->GetFaces();
        int cursor = 0, first = 0, count = 0;
        while (faceSet->NextPolygon(cursor, first, count)) {
            if (count < 3) continue;
            if (keepQuads && count == 4) {
                SourceFace face;
                face.material = slot;
                // Keeps corner 0 and reverses the rest, the same winding change the triangles
                // below get.
                const int order[4] = {0, 3, 2, 1};
                for (int c = 0; c < 4; ++c) fillCorner(face, c, faces[first + order[c]]);
                s.faces.push_back(face);
                continue;
            }
            // A fan from the corner with the shortest diagonals; each
            // triangle (t0, t1, t2) is wound t0, t2, t1.
            triangles.clear();
            TriangulateFacePolygon(vd, faceSet, first, triangles);
            // Adding to t instead of subtracting from size() avoids unsigned wraparound when the
            // vector is empty.
            for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
                SourceFace face;
                face.material = slot;
                fillCorner(face, 0, triangles[t]);
                fillCorner(face, 1, triangles[t + 2]);
                fillCorner(face, 2, triangles[t + 1]);
                s.faces.push_back(face);
            }
        }
    }
    return true;
}

}  // namespace

// Returns false only when a mesh has no "bind" vertex state; whatever earlier meshes appended by
// then remains in the scratch.
bool LoadDmxMeshes(CDmeModel* model, const DmxNodeMap& map, s_loadedsource_t* source) {
    MeshContext ctx{source, model, g_compileState.currentScale, &map, {}};
    const CDmeTransformList* bind = model->FindBindBaseState();
    // When a bind list exists it decides the count too, so joints past its end fall back to their
    // own dag transform in the walk below.
    const int jointCount = bind ? bind->GetTransformCount() : model->GetJointCount();
    ctx.bindMatrices.resize((size_t)jointCount);
    for (int i = 0; i < jointCount; ++i) {
        Mat34_SetIdentity(ctx.bindMatrices[(size_t)i]);
        const CDmeTransform* transform = nullptr;
        if (bind)
            transform = bind->TransformAt(i);
        else if (const CDmeDag* joint = model->GetJoint(i))
            transform = joint->GetTransform();
        if (transform) transform->GetMatrix(ctx.bindMatrices[(size_t)i]);
    }

    // A dag still to visit, with the world matrix and joint inherited from its parent; parentJoint
    // is -1 until a joint is met.
    struct Entry {
        CDmeDag* dag;
        matrix3x4_t parent;
        int parentJoint;
    };
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    std::vector<Entry> stack;
    // Pushed last to first, so children are popped in their listed order, which decides where
    // their values land in the shared arrays.
    for (int i = model->GetChildCount() - 1; i >= 0; --i)
        if (CDmeDag* child = model->GetChild(i)) stack.push_back(Entry{child, identity, -1});
    // Starting with the model in the set stops a cycle that leads back to it.
    std::set<const CDmeDag*> seen{model};
    while (!stack.empty()) {
        Entry entry = stack.back();
        stack.pop_back();
        CDmeDag* dag = entry.dag;
        if (!seen.insert(dag).second) {
            MdlWarning("Dag %s appears twice below the model, ignoring the second\n", dag->GetName());
            continue;
        }
        int j = model->FindJointIndex(dag);
        matrix3x4_t local;
        Mat34_SetIdentity(local);
        if (j >= 0 && j < jointCount) {
            local = ctx.bindMatrices[(size_t)j];
        } else {
            if (const CDmeTransform* transform = dag->GetTransform()) transform->GetMatrix(local);
            // A dag that is no joint passes on its parent's, so a mesh two levels below a joint is
            // still bound to that joint.
            if (j < 0) j = entry.parentJoint;
        }
        matrix3x4_t world;
        Mat34_Concat(entry.parent, local, world);
        if (CDmeMesh* mesh = CastElement<CDmeMesh>(dag->GetShape())) {
            CDmeVertexData* vd = mesh->FindBaseState("bind");
            if (!vd) return false;
            if (!LoadDmxMesh(ctx, dag, mesh, vd, world, j)) return false;
        }
        for (int i = dag->GetChildCount() - 1; i >= 0; --i)
            if (CDmeDag* child = dag->GetChild(i)) stack.push_back(Entry{child, world, j});
    }
    return true;
}
