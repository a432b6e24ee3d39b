// Convex pieces and solids of the collision model: the vertices of each
// source in model or joint space, pieces from triangles (one piece, or
// connected components after welding for concave input), one hull per
// piece, and the solids made of those hulls.
#include "physics/collision/collisionmodel.h"

#include "foundation/strtools.h"
#include "platform/base/logging.h"
#include "platform/physics/physics_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>

namespace {

// Thickness below which PieceIsFlat calls a piece flat; the warning prints it as inches.
constexpr float FLAT_THICKNESS = 0.5f;

// Indices into the vertex list of the whole source, with the first vertex of the mesh already
// added.
struct Triangle {
    int v[3];
};

IPhysicsCollision* Physics() { return g_collisionModules.collision; }

matrix3x4_t Identity() {
    matrix3x4_t m;
    Mat34_SetIdentity(m);
    return m;
}

// Flattens the meshes of a source into triangles over its whole vertex list. Face corners are
// relative to their mesh: with firstVertex 100, the face 0, 1, 2, 3 gives (100, 101, 102) and
// (100, 102, 103). Faces with a corner outside the vertex list are dropped, so callers can index
// by any corner returned here.
std::vector<Triangle> SourceTriangles(const s_loadedsource_t* source) {
    std::vector<Triangle> triangles;
    const int vertexCount = static_cast<int>(source->vertices.size());
    const int faceCount = static_cast<int>(source->faces.size());
    auto valid = [vertexCount](int v) { return v >= 0 && v < vertexCount; };
    for (int m = 0; m < source->meshCount && m < MAXSOURCEMESHES; ++m) {
        const int ordinal = source->meshIndex[m];
        if (ordinal < 0 || ordinal >= MAXSOURCEMESHES) continue;
        const s_mesh_t& mesh = source->mesh[ordinal];
        for (int f = 0; f < mesh.faceCount; ++f) {
            const int index = mesh.firstFace + f;
            // The index grows with f, so once it passes the end of the face list the rest of this
            // mesh lies past it too.
            if (index < 0 || index >= faceCount) break;
            const s_face_t& face = source->faces[static_cast<size_t>(index)];
            const int a = face.a + mesh.firstVertex, b = face.b + mesh.firstVertex, c = face.c + mesh.firstVertex;
            if (!valid(a) || !valid(b) || !valid(c)) continue;
            triangles.push_back({{a, b, c}});
            // A negative d marks a triangle. It is tested before firstVertex is added, since -1 +
            // 100 would otherwise pass as vertex 99.
            if (face.d >= 0 && valid(face.d + mesh.firstVertex)) triangles.push_back({{a, c, face.d + mesh.firstVertex}});
        }
    }
    return triangles;
}

// Bind pose of every node of a source from its "BindPose" animation;
// identities when it has none.
std::vector<matrix3x4_t> SourceBindPose(const s_loadedsource_t* source) {
    std::vector<matrix3x4_t> poses;
    const s_sourceanim_t* bindPose =
        FindEnabledSourceAnimation(const_cast<s_loadedsource_t*>(source), "BindPose");
    if (!BuildAnimFrameBoneToWorld(source, bindPose, 0, poses))
        poses.assign(static_cast<size_t>(source->nodeCount), Identity());
    // Guarantees one pose per node, so that callers can index by any valid node; nodes the
    // animation did not cover get the identity.
    poses.resize(static_cast<size_t>(source->nodeCount), Identity());
    return poses;
}

// The pose of every final bone the model is measured in: frame 0 of the
// first animation, else the bind pose of the bone table.
std::vector<matrix3x4_t> FinalBonePose() {
    std::vector<matrix3x4_t> poses;
    // The animation is used only when it yields a pose for each final bone; a shorter result would
    // leave some bones without a matrix.
    if (g_animation.Count() > 0 && ExtractAnimationFrame(g_animation[0], 0, poses) &&
        static_cast<int>(poses.size()) >= g_bonetable.Count())
        return poses;
    // The failed attempt may have left poses behind, and they would shift the bone table entries
    // away from their bone indices.
    poses.clear();
    for (const s_finalbone_t& bone : g_bonetable) poses.push_back(bone.boneToPose);
    return poses;
}

// Cuts toward zero to a multiple of precision: with 0.5, 1.3 becomes 1.0 and -1.3 becomes -1.0.
// The precision must not be zero, because fmod would then return NaN.
float Quantize(float x, float precision) { return x - std::fmod(x, precision); }

// Blends each vertex over its bone weights. Normally a position is taken into the space of its
// bone with the inverse bind pose and placed again with the final pose of that bone. With
// assumeWorldSpace the bind pose is applied to the position directly and the final pose is not
// needed. The result has one entry per source vertex, in the same order, so triangle indices stay
// valid for it.
std::vector<Vector> ModelSpaceVertices(const s_loadedsource_t* source) {
    const std::vector<matrix3x4_t> bindPose = SourceBindPose(source);
    const bool worldSpace = g_JointedModel.assumeWorldSpace;
    const std::vector<matrix3x4_t> finalPose = worldSpace ? std::vector<matrix3x4_t>() : FinalBonePose();
    std::vector<Vector> out;
    out.reserve(source->vertices.size());
    for (const s_vertexinfo_t& vertex : source->vertices) {
        const s_boneweight_t& weights = vertex.boneweight;
        // A vertex without weights has no bone to move it and keeps its authored position.
        if (weights.numbones <= 0) {
            out.push_back(vertex.position);
            continue;
        }
        Vector sum;
        for (int k = 0; k < weights.numbones && k < MAXSTUDIOBONEWEIGHTS; ++k) {
            const int bone = weights.bone[k];
            if (bone < 0 || bone >= source->nodeCount) continue;
            Vector placed;
            if (worldSpace) {
                placed = Mat34_VectorTransform(bindPose[static_cast<size_t>(bone)], vertex.position);
            } else {
                const int final = bone < static_cast<int>(source->nodeToBone.size())
                                      ? source->nodeToBone[static_cast<size_t>(bone)]
                                      : -1;
                // A source bone with no final bone has no pose to move to, so its share of the
                // blend uses the authored position.
                if (final < 0 || final >= static_cast<int>(finalPose.size())) {
                    placed = vertex.position;
                } else {
                    const Vector local = Mat34_VectorITransform(bindPose[static_cast<size_t>(bone)], vertex.position);
                    placed = Mat34_VectorTransform(finalPose[static_cast<size_t>(final)], local);
                }
            }
            // Weights are applied as they stand, without scaling them to a sum of 1.
            sum += placed * weights.weight[k];
        }
        out.push_back(sum);
    }
    const float precision = g_compileState.collisionPrecision;
    // Snapping comes after blending, so that it acts on the final coordinates; a precision of zero
    // or less turns it off.
    if (precision > 0.0f)
        for (Vector& v : out) v = Vector(Quantize(v.x, precision), Quantize(v.y, precision), Quantize(v.z, precision));
    return out;
}

// Vertex i maps to the first earlier vertex within the weld distance whose
// normal agrees, else to itself. Vertices are bucketed on a grid of the weld
// distance so that only neighbouring cells are compared.
std::vector<int> WeldVertices(const std::vector<int>& used, const std::vector<Vector>& positions,
                              const std::vector<Vector>& normals) {
    const float distance = g_collisionSettings.weldPositionTolerance;
    const float normalThreshold = g_collisionSettings.weldNormalTolerance;
    // Vertices that are not in `used` keep -1, so the result may be read only for used ones.
    std::vector<int> weld(positions.size(), -1);
    const float cell = distance > 0.0f ? distance : 1.0f;
    using Key = std::tuple<long long, long long, long long>;
    std::map<Key, std::vector<int>> grid;
    auto keyOf = [cell, distance](const Vector& p, int dx, int dy, int dz) {
        if (distance <= 0.0f) {
            // Exact positions only: the key is the bit pattern.
            int32_t bits[3];
            // Reads x, y and z as 12 consecutive bytes. The cell offsets are ignored in this mode,
            // which is why the search below uses a reach of 0.
            std::memcpy(bits, &p.x, 12);
            return Key(bits[0], bits[1], bits[2]);
        }
        return Key(static_cast<long long>(std::floor(p.x / cell)) + dx, static_cast<long long>(std::floor(p.y / cell)) + dy,
                   static_cast<long long>(std::floor(p.z / cell)) + dz);
    };
    for (int i : used) {
        const Vector& p = positions[static_cast<size_t>(i)];
        // Starts as the vertex itself, which is the answer when no earlier vertex matches.
        int best = i;
        // Two points within the weld distance can differ by at most one cell on each axis, so 27
        // cells are enough. With distance 0.5, x = 0.9 falls in cell 1 and x = 1.1 in cell 2,
        // though they are only 0.2 apart.
        const int reach = distance > 0.0f ? 1 : 0;
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz) {
                    auto it = grid.find(keyOf(p, dx, dy, dz));
                    if (it == grid.end()) continue;
                    for (int j : it->second) {
                        if (j >= best) break;  // buckets hold ascending indices
                        // The comparison is with vertex j itself, not with the vertex that j was
                        // welded to. With distance 0.5 and agreeing normals, points at 0, 0.4 and
                        // 0.8 give weld = {0, 0, 1}: the links are not followed further.
                        if ((positions[static_cast<size_t>(j)] - p).Length() <= distance &&
                            normals[static_cast<size_t>(j)].Dot(normals[static_cast<size_t>(i)]) > normalThreshold) {
                            best = j;
                            break;
                        }
                    }
                }
        weld[static_cast<size_t>(i)] = best;
        // Added after the search, so a vertex is never compared with itself. Since `used` is
        // ascending, each bucket stays ascending too, which the early break above relies on.
        grid[keyOf(p, 0, 0, 0)].push_back(i);
    }
    return weld;
}

// Marks the vertices first and then collects them by index, so the result is ascending and free of
// duplicates however often triangles share a corner. WeldVertices needs that order.
std::vector<int> UsedVertices(const std::vector<Triangle>& triangles, size_t vertexCount) {
    std::vector<char> seen(vertexCount, 0);
    for (const Triangle& t : triangles)
        for (int v : t.v) seen[static_cast<size_t>(v)] = 1;
    std::vector<int> used;
    for (size_t i = 0; i < vertexCount; ++i)
        if (seen[i]) used.push_back(static_cast<int>(i));
    return used;
}

using Piece = std::vector<int>;

// Puts every vertex used by the triangles in one piece without welding. With no triangles it
// returns no piece at all, not an empty one.
std::vector<Piece> SinglePiece(const std::vector<Triangle>& triangles, size_t vertexCount) {
    std::vector<Piece> pieces;
    Piece piece = UsedVertices(triangles, vertexCount);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// Connected components of the triangles through welded vertices; each
// component is labelled by its lowest triangle and made of the welded
// representatives it touches.
std::vector<Piece> ConcavePieces(const std::vector<Triangle>& triangles, const std::vector<Vector>& positions,
                                 const std::vector<Vector>& normals) {
    const std::vector<int> used = UsedVertices(triangles, positions.size());
    const std::vector<int> weld = WeldVertices(used, positions, normals);
    const size_t triangleCount = triangles.size();
    // Union-find over triangles then vertices (offset by triangleCount).
    std::vector<size_t> parent(triangleCount + positions.size());
    // Each entry starts as its own root, that is, as a component of one.
    std::iota(parent.begin(), parent.end(), size_t(0));
    // Follows parents up to the root and shortens the path on the way by pointing entries at their
    // grandparents.
    auto find = [&parent](size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    auto unite = [&](size_t a, size_t b) {
        a = find(a), b = find(b);
        if (a == b) return;
        // The lower root wins. Triangles are numbered before vertices, so the root of a finished
        // component is its lowest triangle.
        if (a < b)
            parent[b] = a;
        else
            parent[a] = b;
    };
    // Joins each triangle to the welded form of its corners. For triangles {0, 1, 2} and {2, 3,
    // 4}, vertex 2 is entry 2 + 2 = 4; it links both triangles, and the component gets label 0.
    for (size_t t = 0; t < triangleCount; ++t)
        for (int v : triangles[t].v) unite(t, triangleCount + static_cast<size_t>(weld[static_cast<size_t>(v)]));
    // The ordered map returns the pieces by rising label, so their order follows the triangle
    // order and is the same on each run.
    std::map<size_t, Piece> byLabel;
    std::vector<char> placed(positions.size(), 0);
    for (int v : used) {
        const int representative = weld[static_cast<size_t>(v)];
        // Several vertices can share one representative, which must enter its piece only once.
        if (placed[static_cast<size_t>(representative)]) continue;
        placed[static_cast<size_t>(representative)] = 1;
        byLabel[find(triangleCount + static_cast<size_t>(representative))].push_back(representative);
    }
    std::vector<Piece> pieces;
    for (auto& [label, piece] : byLabel) {
        // A representative is added when the first vertex mapped to it is met, which need not be
        // in index order.
        std::sort(piece.begin(), piece.end());
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Takes a plane from the first three vertices that are not nearly in line and measures how far the
// piece extends along its normal. Fewer than four vertices cannot enclose a volume and count as
// flat.
bool PieceIsFlat(const Piece& piece, const std::vector<Vector>& positions) {
    if (piece.size() < 4) return true;
    const Vector& first = positions[static_cast<size_t>(piece[0])];
    Vector normal;
    bool found = false;
    for (size_t i = 1; i < piece.size() && !found; ++i) {
        const Vector edge1 = positions[static_cast<size_t>(piece[i])] - first;
        // A vertex that coincides with the first one gives no direction for an edge.
        if (edge1.Length() <= 0.001f) continue;
        for (size_t j = i + 1; j < piece.size(); ++j) {
            const Vector edge2 = positions[static_cast<size_t>(piece[j])] - first;
            const Vector cross = edge1.Cross(edge2);
            if (cross.Length() > 0.001f) {
                normal = cross.Normalized();
                found = true;
                break;
            }
        }
    }
    // All points coincide or lie on one line, so there is no plane to measure from.
    if (!found) return true;
    float lowest = normal.Dot(first), highest = lowest;
    for (int v : piece) {
        const float d = normal.Dot(positions[static_cast<size_t>(v)]);
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    // Heights from 0 to 0.4 are flat, while a spread of exactly 0.5 is not.
    return highest - lowest < FLAT_THICKNESS;
}

PhysHull* HullOfVertices(const std::vector<int>& indices, const std::vector<Vector>& positions) {
    if (indices.empty()) return nullptr;
    // These pointers refer into `positions`, which must stay unchanged until the hull call
    // returns.
    std::vector<const float*> points;
    points.reserve(indices.size());
    for (int v : indices) points.push_back(positions[static_cast<size_t>(v)].Base());
    return Physics()->HullFromPoints(points.data(), static_cast<int>(points.size()));
}

// Same as HullOfVertices but over the whole list; used where no triangle selection applies.
PhysHull* HullOfPoints(const std::vector<Vector>& positions) {
    if (positions.empty()) return nullptr;
    std::vector<const float*> points;
    points.reserve(positions.size());
    for (const Vector& v : positions) points.push_back(v.Base());
    return Physics()->HullFromPoints(points.data(), static_cast<int>(points.size()));
}

// Hulls of the pieces; *flawed is set by flat geometry that is kept.
void HullsFromPieces(const std::vector<Piece>& pieces, const std::vector<Vector>& positions, int tag,
                     std::vector<PhysHull*>& hulls, bool* flawed) {
    for (const Piece& piece : pieces) {
        // One or two points cannot form even a triangle, so they are dropped without a warning.
        if (piece.size() <= 2) continue;
        if (PieceIsFlat(piece, positions)) {
            // With remove2D a flat piece is left out and does not count as flawed. Otherwise it
            // still gets a hull, and the flag makes the callers replace all hulls with a single
            // one.
            if (g_JointedModel.remove2D) continue;
            MdlWarning("Model has 2-dimensional geometry (less than %.3f inches thick on any axis)!!!\n", FLAT_THICKNESS);
            *flawed = true;
        }
        PhysHull* hull = HullOfVertices(piece, positions);
        if (!hull) continue;
        Physics()->SetHullTag(hull, tag);
        hulls.push_back(hull);
    }
}

// For hulls that no solid has taken over. The list is emptied so that the caller can refill it
// with a fallback hull.
void DestroyHulls(std::vector<PhysHull*>& hulls) {
    for (PhysHull* hull : hulls) Physics()->DestroyHull(hull);
    hulls.clear();
}

// Volume, area and the solid of the hulls (which the solid then owns).
void MeasureAndBuildSolid(s_collisionsolid_t& solid, std::vector<PhysHull*>& hulls, const Vector& mins,
                          const Vector& maxs) {
    // Must run before the solid is built, while the hulls still belong to this list. Volumes are
    // simply added, so space shared by overlapping hulls counts more than once.
    double volume = 0.0, area = 0.0;
    for (PhysHull* hull : hulls) {
        volume += Physics()->HullVolume(hull);
        area += Physics()->HullSurfaceArea(hull);
    }
    solid.volume = static_cast<float>(volume);
    solid.surfaceArea = static_cast<float>(area);
    const Vector size = maxs - mins;
    // Scales with the smallest side area of the box. A box of 1000 x 1000 x 500 gives 500000 *
    // 0.0001 = 50; one of 100 x 50 x 20 gives 0.1, which is raised to 0.25.
    float tolerance = std::min({size.x * size.y, size.y * size.z, size.z * size.x}) * 0.0001f;
    tolerance = std::clamp(tolerance, 0.25f, 128.0f);
    PhysSolidParams params{};
    const uint8_t options[6] = {1, 1, 0, 1, 0, 0};
    std::memcpy(params.options, options, sizeof(options));
    params.tolerance = tolerance;
    params.reserved = nullptr;
    // The entry may already carry a solid from before, which has to be released before its pointer
    // is overwritten.
    if (solid.solid) Physics()->DestroySolid(solid.solid);
    solid.solid = Physics()->BuildSolidFromHulls(hulls.data(), static_cast<int>(hulls.size()), &params);
    // Cleared without destroying anything, since the new solid now owns the hulls.
    hulls.clear();
    // Long thin solids spin without end; damp their rotation.
    const float largest = std::max({size.x, size.y, size.z});
    float others;
    if (largest == size.x)
        others = Vector(size.y, size.z, 0).Length();
    else if (largest == size.y)
        others = Vector(size.x, size.z, 0).Length();
    else
        others = Vector(size.x, size.y, 0).Length();
    // Compares the longest side with the diagonal of the other two. For 100 x 5 x 5 the diagonal
    // is about 7.07 and the ratio 14.1, so damping is set; for 30 x 5 x 5 the ratio is 4.2 and it
    // is not. This replaces any rotDamping set earlier.
    if (others > 0.0f && largest / others > 9.0f) solid.rotDamping = 1.0f;
    if (solid.solid && g_JointedModel.hasMassCenter)
        Physics()->SetSolidMassCenter(solid.solid, g_JointedModel.massCenter.Base());
}

void BoxOf(const std::vector<int>& indices, const std::vector<Vector>& positions, Vector& mins, Vector& maxs) {
    // With no indices the box stays inside out, with mins above maxs, so callers should pass at
    // least one vertex.
    mins = Vector(1e30f, 1e30f, 1e30f);
    maxs = Vector(-1e30f, -1e30f, -1e30f);
    for (int v : indices) {
        mins = mins.Min(positions[static_cast<size_t>(v)]);
        maxs = maxs.Max(positions[static_cast<size_t>(v)]);
    }
}

std::vector<Vector> SourceNormals(const s_loadedsource_t* source) {
    std::vector<Vector> normals;
    normals.reserve(source->vertices.size());
    for (const s_vertexinfo_t& v : source->vertices) normals.push_back(v.normal);
    return normals;
}

}  // namespace

// Builds one solid for each joint that has geometry. For each one it selects the triangles
// weighted to the joint, moves their vertices into joint space, makes pieces and hulls there, and
// stores the solid under the bone name.
void BuildJointedCollisionModel() {
    s_collisionmodel_t& model = g_JointedModel;
    s_loadedsource_t* source = model.pSrc;
    if (!source) return;
    if (!g_quiet) Msg("Processing jointed collision model\n");
    const std::vector<Triangle> allTriangles = SourceTriangles(source);
    const std::vector<Vector> modelSpace = ModelSpaceVertices(source);
    const std::vector<Vector> normals = SourceNormals(source);
    const std::vector<matrix3x4_t> bindPose = SourceBindPose(source);
    const std::vector<matrix3x4_t> finalPose = FinalBonePose();

    for (int joint = 0; joint < source->nodeCount; ++joint) {
        // Only a joint that maps to itself gets a solid; the geometry of a remapped joint is
        // gathered by its target through jointRemap in `touches`.
        if (model.jointRemap[static_cast<size_t>(joint)] != joint) continue;
        auto touches = [&](int v) {
            const s_boneweight_t& w = source->vertices[static_cast<size_t>(v)].boneweight;
            for (int k = 0; k < w.numbones && k < MAXSTUDIOBONEWEIGHTS; ++k) {
                const int bone = w.bone[k];
                if (bone >= 0 && bone < source->nodeCount && model.jointRemap[static_cast<size_t>(bone)] == joint)
                    return true;
            }
            return false;
        };
        std::vector<Triangle> triangles;
        // One touching corner is enough, so a triangle that spans two joints is used for both and
        // their hulls overlap around the joint.
        for (const Triangle& t : allTriangles)
            if (touches(t.v[0]) || touches(t.v[1]) || touches(t.v[2])) triangles.push_back(t);
        if (triangles.empty()) continue;

        const char* boneName = source->nodes[static_cast<size_t>(joint)].name;
        const int final = joint < static_cast<int>(source->nodeToBone.size())
                              ? source->nodeToBone[static_cast<size_t>(joint)]
                              : -1;
        matrix3x4_t jointMatrix;
        if (final >= 0 && final < static_cast<int>(finalPose.size())) {
            jointMatrix = finalPose[static_cast<size_t>(final)];
        } else {
            MdlWarning("Error! physics for unused bone %s\n", boneName);
            jointMatrix = bindPose[static_cast<size_t>(joint)];
        }
        // Sized for all vertices so that triangle indices still fit. Only vertices of the chosen
        // triangles are filled, and only those may be read.
        std::vector<Vector> jointSpace(modelSpace.size());
        for (const Triangle& t : triangles)
            for (int v : t.v) jointSpace[static_cast<size_t>(v)] = Mat34_VectorITransform(jointMatrix, modelSpace[static_cast<size_t>(v)]);

        const std::vector<Piece> pieces = model.concavePerJoint ? ConcavePieces(triangles, jointSpace, normals)
                                                                : SinglePiece(triangles, jointSpace.size());
        // Shifts the bone index by one: bone 0 gets tag 1, and a joint without a final bone (-1)
        // gets 0.
        const int tag = final + 1;
        std::vector<PhysHull*> hulls;
        bool flawed = false;
        HullsFromPieces(pieces, jointSpace, tag, hulls, &flawed);
        std::vector<int> pieceVertices;
        for (const Piece& piece : pieces) pieceVertices.insert(pieceVertices.end(), piece.begin(), piece.end());
        const bool tooMany = static_cast<int>(hulls.size()) > model.maxConvexPieces;
        if (tooMany)
            MdlWarning("COSTLY COLLISION MODEL!!!! (%d parts - %d allowed)\n", static_cast<int>(hulls.size()),
                       model.maxConvexPieces);
        // The fallback wraps the vertices of all pieces in one hull, so hollows and gaps between
        // pieces are filled.
        if (tooMany || flawed) {
            MdlWarning("Error with convex elements of %s, building single convex!!!!\n", source->filename);
            DestroyHulls(hulls);
            if (PhysHull* hull = HullOfVertices(pieceVertices, jointSpace)) {
                Physics()->SetHullTag(hull, tag);
                hulls.push_back(hull);
            }
        }
        // A joint whose geometry gives no hull at all gets no solid.
        if (hulls.empty()) continue;

        s_collisionsolid_t* found = FindOrAddCollisionSolid(boneName);
        if (!found) {
            DestroyHulls(hulls);
            continue;
        }
        // Copied before the erase, which would invalidate `found`. The copy keeps settings already
        // stored in the entry, and the solid is put back at the front below.
        s_collisionsolid_t solid = *found;
        model.solids.erase(model.solids.begin() + (found - model.solids.data()));
        solid.mass = 1.0f;
        solid.name = boneName;
        const int parent = source->nodes[static_cast<size_t>(joint)].parent;
        solid.hasParent = parent >= 0 && parent < source->nodeCount;
        solid.parent = solid.hasParent ? source->nodes[static_cast<size_t>(parent)].name : "";
        // Taken now because MeasureAndBuildSolid empties the list before the message is printed.
        const int hullCount = static_cast<int>(hulls.size());
        Vector mins, maxs;
        BoxOf(pieceVertices, jointSpace, mins, maxs);
        MeasureAndBuildSolid(solid, hulls, mins, maxs);
        if (!g_quiet)
            Msg("%-24s (%3d verts, %d convex elements) volume: %4.2f\n", solid.name.c_str(),
                static_cast<int>(pieceVertices.size()), hullCount, solid.volume);
        // Inserting at the front leaves the solids in reverse of the joint loop, with the last
        // joint built coming first.
        model.solids.insert(model.solids.begin(), std::move(solid));
    }
}

// Builds one solid for the whole model from up to slotCount sources. Transforms are applied first,
// then concave sources are merged into one mesh, and each remaining source gives its own hull.
// Depending on the settings and on the result, a single hull over all vertices may replace them.
void BuildSingleCollisionModel() {
    s_collisionmodel_t& model = g_JointedModel;
    s_collisionsource_t* slots = model.sources;
    const int slotCount = COLLISION_MAX_EXTRA_SOURCES + 1;
    // The main source takes the last slot, after the extra ones, so the loops below treat it like
    // the others.
    if (!model.blank && model.pSrc) {
        slots[COLLISION_MAX_EXTRA_SOURCES].source = model.pSrc;
        slots[COLLISION_MAX_EXTRA_SOURCES].transform = Identity();
        slots[COLLISION_MAX_EXTRA_SOURCES].concave = model.concave;
    }
    for (int i = 0; i < slotCount; ++i) {
        // The concave setting of the model overrides that of each slot: when it is off, every slot
        // is convex.
        if (!model.concave) slots[i].concave = false;
        if (slots[i].source) TransformSourceVertices(slots[i].transform, slots[i].source);
    }
    s_collisionsource_t* concaveSlot = nullptr;
    for (int i = 0; i < slotCount; ++i) {
        if (!slots[i].source || !slots[i].concave) continue;
        // The first concave slot collects the meshes of the others. Their transforms were applied
        // to the vertices above, so the identity is passed here. Merging before the pieces are
        // made lets parts from different sources weld together.
        if (!concaveSlot)
            concaveSlot = &slots[i];
        else
            AppendSourceMesh(concaveSlot->source, slots[i].source, Identity());
    }
    // The solid takes its name from pSrc, so one has to be chosen: the merged concave source if
    // there is one, else the first filled slot.
    if (!model.pSrc) {
        if (concaveSlot) model.pSrc = concaveSlot->source;
        for (int i = 0; i < slotCount && !model.pSrc; ++i) model.pSrc = slots[i].source;
        if (!model.pSrc) MdlError("No valid physics source mesh!\n");
    }

    std::vector<PhysHull*> hulls;
    bool flawed = false;
    std::vector<Vector> allVertices;
    for (int i = 0; i < slotCount; ++i) {
        s_loadedsource_t* source = slots[i].source;
        if (!source) continue;
        // A concave source merged into the first one is measured there.
        if (slots[i].concave && &slots[i] != concaveSlot) continue;
        const std::vector<Vector> positions = ModelSpaceVertices(source);
        // Collected for the fallback hull and for the bounding box, whichever hulls are used in
        // the end.
        allVertices.insert(allVertices.end(), positions.begin(), positions.end());
        if (&slots[i] == concaveSlot) {
            const std::vector<Triangle> triangles = SourceTriangles(source);
            HullsFromPieces(ConcavePieces(triangles, positions, SourceNormals(source)), positions, 0, hulls, &flawed);
            continue;
        }
        // A convex source is wrapped from all its vertices, without looking at its triangles.
        PhysHull* hull = HullOfPoints(positions);
        if (!hull) {
            MdlWarning("Error with convex elements of %s!\n", source->filename);
            flawed = true;
            continue;
        }
        Physics()->SetHullTag(hull, 0);
        hulls.push_back(hull);
    }

    // A model that is not concave always ends as one hull: three convex sources give three hulls
    // here, which are then replaced by a single hull around all of them.
    bool fallback = flawed || !model.concave;
    if (static_cast<int>(hulls.size()) > model.maxConvexPieces) {
        // allowCostly lifts only the limit on the number of parts; a fallback already chosen above
        // still happens.
        if (!g_collisionSettings.allowCostly) {
            MdlWarning("COSTLY COLLISION MODEL!!!! (%d parts - %d allowed)\n", static_cast<int>(hulls.size()),
                       model.maxConvexPieces);
            fallback = true;
        } else {
            MdlWarning("Allowing costly collision model. Please be careful. (%d parts - %d normally allowed)\n",
                       static_cast<int>(hulls.size()), model.maxConvexPieces);
        }
    }
    if (fallback) {
        // No solid owns these hulls yet, so they must be destroyed here before the list is reused.
        DestroyHulls(hulls);
        PhysHull* hull = HullOfPoints(allVertices);
        if (!hull) MdlError("Error building fallback convex hull!\n");
        Physics()->SetHullTag(hull, 0);
        hulls.push_back(hull);
    }
    if (!g_quiet) Msg("Model has %d convex sub-parts\n", static_cast<int>(hulls.size()));

    s_collisionsolid_t solid;
    char bareName[MAX_PATHNAME];
    K_BareFileName(model.pSrc->filename, bareName, sizeof(bareName));
    solid.name = bareName;
    solid.mass = 1.0f;
    // Set before MeasureAndBuildSolid, which may raise rotDamping to 1 for a long thin shape;
    // copying the setting afterwards would undo that.
    solid.damping = model.damping;
    solid.rotDamping = model.rotDamping;
    solid.inertia = model.inertia;
    solid.drag = model.drag;
    Vector mins(1e30f, 1e30f, 1e30f), maxs(-1e30f, -1e30f, -1e30f);
    for (const Vector& v : allVertices) mins = mins.Min(v), maxs = maxs.Max(v);
    MeasureAndBuildSolid(solid, hulls, mins, maxs);
    model.solids.insert(model.solids.begin(), std::move(solid));
}
