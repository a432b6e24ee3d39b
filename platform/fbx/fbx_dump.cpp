/*
 * Writes a scene as lines of text: the axes, unit, time mode and takes first, then one block per
 * object in the scene's own order. Objects are numbered by their position before any block is
 * written, and connections, parents and links are printed as these numbers, so no address reaches
 * the text. Each block starts with the properties and connections, and then a row of separate
 * FbxCast tests adds the data of the matching types; a mesh therefore passes both the geometry and
 * the mesh test. Everything gathers in a single Out, whose text is returned at the end.
 */
#include "platform/fbx/fbx_dump.h"

#include <cstdarg>
#include <cstdio>
#include <map>

namespace {

class Out {
public:
    // The attribute lets the compiler check the arguments against the format. The indices are 2
    // and 3, not 1 and 2, because the implicit this counts as the first argument.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        text_ += buffer;
        text_ += '\n';
    }
    // The label is appended directly and not through a fixed buffer, so property lines with long
    // text go through here whole. With a count of 0 the label still gets its own line, and values
    // is not read.
    void Numbers(const char* label, const double* values, size_t count) {
        text_ += label;
        char buffer[40];
        for (size_t i = 0; i < count; ++i) {
            // Nine significant digits are enough to tell any two floats apart, while doubles are
            // rounded. The longest result, such as " -1.23456789e-308", fits the buffer easily.
            std::snprintf(buffer, sizeof(buffer), " %.9g", values[i]);
            text_ += buffer;
        }
        text_ += '\n';
    }
    std::string& Text() { return text_; }

private:
    std::string text_;
};

void Matrix(Out& out, const char* label, const FbxAMatrix& m) {
    // The sixteen values are laid out one m[i] after the other: m[1][2] lands at 4 * 1 + 2 = 6.
    double values[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double v = m[i][j];
            // Round away the noise of the last bits so that -0 and 1e-17 read as 0.
            values[4 * i + j] = std::abs(v) < 5e-10 ? 0.0 : v;
        }
    out.Numbers(label, values, 16);
}

template <typename T>
void Ints(Out& out, const char* label, const std::vector<T>& items) {
    // A double holds every 32-bit integer exactly, but the %.9g in Numbers prints nine significant
    // digits.
    std::vector<double> values(items.begin(), items.end());
    out.Numbers(label, values.data(), values.size());
}

}  // namespace

std::string FbxDumpScene(FbxScene& scene, const std::vector<FbxTime>& times) {
    Out out;
    std::map<const FbxObject*, size_t> index;
    for (size_t i = 0; i < scene.Objects().size(); ++i) index[scene.Objects()[i].get()] = i;
    // Gives -1 for null and for an object that is not in this scene's list. The count test comes
    // first because operator[] would insert a missing key with the value 0 and so make it look
    // like object 0.
    auto ref = [&](const FbxObject* o) { return o && index.count(o) ? int(index[o]) : -1; };

    FbxGlobalSettings& globals = scene.GetGlobalSettings();
    int upSign = 0, frontSign = 0;
    FbxAxisSystem axes = globals.GetAxisSystem();
    int up = axes.GetUpVector(upSign), front = axes.GetFrontVector(frontSign);
    // The sign is folded into the axis number, so one value tells both: an up axis of Z pointing
    // down prints as -3.
    out.Line("axes up %d front %d coord %d", up * upSign, front * frontSign, int(axes.GetCoorSystem()));
    out.Line("unit %.9g timemode %d", globals.GetSystemUnit().GetScaleFactor(), int(globals.GetTimeMode()));
    for (const FbxTakeInfo& take : scene.Takes())
        out.Line("take \"%s\" %lld %lld", take.mName.Buffer(), (long long)take.mLocalTimeSpan.GetStart().Get(),
                 (long long)take.mLocalTimeSpan.GetStop().Get());

    for (size_t i = 0; i < scene.Objects().size(); ++i) {
        FbxObject* object = scene.Objects()[i].get();
        out.Line("object %zu %s id %lld \"%s\" %s %s", i, object->GetClassId().GetName(), (long long)object->GetUniqueID(),
                 object->GetName(), object->GetFileClass(), object->GetFileSubType());
        for (const auto& p : object->Properties()) {
            std::string label = "  P \"" + p->name + "\" " + p->typeName + " " + p->flags + " \"" + p->text + "\"";
            if (p->hasMin) label += " min " + std::to_string(p->minimum) + " max " + std::to_string(p->maximum);
            // Connected sources are written as " <" and the object number, for example " <12 <15".
            // They join the label, so they stand before the numeric values of the property.
            std::string sources;
            for (FbxObject* s : p->sources) sources += " <" + std::to_string(ref(s));
            label += sources;
            out.Numbers(label.c_str(), p->numbers.data(), p->numbers.size());
        }
        std::string links = "  src";
        // Connections keep the order in which the object lists them, so a change of order alone
        // changes the text.
        for (int s = 0; s < object->GetSrcObjectCount(); ++s) links += " " + std::to_string(ref(object->GetSrcObject(s)));
        links += " dst";
        for (int d = 0; d < object->GetDstObjectCount(); ++d) links += " " + std::to_string(ref(object->GetDstObject(d)));
        // The list goes in as an argument of "%s", which keeps it from being read as a format
        // itself.
        out.Line("%s", links.c_str());

        if (FbxNode* node = FbxCast<FbxNode>(object)) {
            FbxNodeAttribute* attribute = node->GetNodeAttribute();
            out.Line("  node attribute %d type %d parent %d children %d", ref(attribute), attribute ? int(attribute->GetAttributeType()) : -1,
                     ref(node->GetParent()), node->GetChildCount());
            Matrix(out, "  global static", node->EvaluateGlobalTransform());
            // Each evaluation returns a reference to the one result stored in the node, which the
            // next call overwrites. The matrix must therefore be written out before the next time
            // is evaluated, as happens here.
            for (FbxTime t : times) {
                std::string label = "  global " + std::to_string(t.Get());
                Matrix(out, label.c_str(), node->EvaluateGlobalTransform(t));
            }
        }
        if (FbxGeometryBase* geometry = FbxCast<FbxGeometryBase>(object)) {
            std::vector<double> points;
            for (int c = 0; c < geometry->GetControlPointsCount(); ++c)
                for (int k = 0; k < 3; ++k) points.push_back(geometry->GetControlPoints()[c][k]);
            out.Numbers("  points", points.data(), points.size());
            // Shared by the layer kinds below: one line with the mapping and reference modes as
            // enum numbers and the direct values flattened, then a line for the index array. The
            // index line is written even when the array is empty, so the number of lines does not
            // depend on the reference mode.
            auto layer = [&](const char* kind, const FbxLayerElement* e, std::vector<double> direct, const std::vector<int>& indices) {
                std::string label = std::string("  ") + kind + " \"" + e->GetName() + "\" map " + std::to_string(e->GetMappingMode()) +
                                    " ref " + std::to_string(e->GetReferenceMode());
                out.Numbers(label.c_str(), direct.data(), direct.size());
                Ints(out, "    index", indices);
            };
            for (int l = 0; l < geometry->GetElementNormalCount(); ++l) {
                auto* e = geometry->GetElementNormal(l);
                std::vector<double> d;
                for (const FbxVector4& v : e->GetDirectArray().Items()) d.insert(d.end(), {v[0], v[1], v[2]});
                layer("normals", e, d, e->GetIndexArray().Items());
            }
            for (int l = 0; l < geometry->GetElementUVCount(); ++l) {
                auto* e = geometry->GetElementUV(l);
                std::vector<double> d;
                for (const FbxVector2& v : e->GetDirectArray().Items()) d.insert(d.end(), {v[0], v[1]});
                layer("uv", e, d, e->GetIndexArray().Items());
            }
            for (int l = 0; l < geometry->GetElementVertexColorCount(); ++l) {
                auto* e = geometry->GetElementVertexColor(l);
                std::vector<double> d;
                for (const FbxColor& v : e->GetDirectArray().Items()) d.insert(d.end(), {v[0], v[1], v[2], v[3]});
                layer("colors", e, d, e->GetIndexArray().Items());
            }
            for (int l = 0; l < geometry->GetElementMaterialCount(); ++l) {
                auto* e = geometry->GetElementMaterial(l);
                // Only the indices are listed for materials, so the direct part is passed empty.
                layer("materials", e, {}, e->GetIndexArray().Items());
            }
            for (int l = 0; l < geometry->GetElementUserDataCount(); ++l) {
                auto* e = geometry->GetElementUserData(l);
                for (int a = 0; a < e->GetDirectArrayCount(); ++a) {
                    FbxLayerElementArray* array = e->GetDirectArrayVoid(a);
                    std::vector<double> d;
                    for (int k = 0; k < array->GetCount(); ++k)
                        d.push_back(array->GetLocked(eFbxInt) ? double(array->GetIntAt(k)) : array->GetDoubleAt(k));
                    std::string label = std::string("  userdata \"") + e->GetDataName(a) + "\" " + e->GetDataType(a).GetName();
                    out.Numbers(label.c_str(), d.data(), d.size());
                }
            }
        }
        if (FbxMesh* mesh = FbxCast<FbxMesh>(object)) {
            // Polygons of different sizes share one list, each closed by -1: a triangle and a quad
            // give "0 1 2 -1 2 1 3 4 -1".
            std::vector<int> polygons;
            for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                for (int c = 0; c < mesh->GetPolygonSize(p); ++c) polygons.push_back(mesh->GetPolygonVertex(p, c));
                polygons.push_back(-1);
            }
            Ints(out, "  polygons", polygons);
        }
        if (FbxShape* shape = FbxCast<FbxShape>(object)) Ints(out, "  shape indices", shape->Indices());
        if (FbxCluster* cluster = FbxCast<FbxCluster>(object)) {
            out.Line("  cluster link %d mode %d", ref(cluster->GetLink()), int(cluster->GetLinkMode()));
            // The control point count is the length of both arrays, and index n belongs to weight
            // n. The two lines below must be read together.
            std::vector<int> indices(cluster->GetControlPointIndices(), cluster->GetControlPointIndices() + cluster->GetControlPointIndicesCount());
            Ints(out, "  indices", indices);
            out.Numbers("  weights", cluster->GetControlPointWeights(), size_t(cluster->GetControlPointIndicesCount()));
        }
        if (FbxFileTexture* texture = FbxCast<FbxFileTexture>(object))
            out.Line("  file \"%s\" relative \"%s\"", texture->GetFileName(), texture->GetRelativeFileName());
        if (FbxAnimCurve* curve = FbxCast<FbxAnimCurve>(object)) {
            out.Line("  default %.9g", curve->GetDefaultValue());
            // Times are printed as whole ticks, so they lose no digits. The slopes and weights of
            // a key describe the segment that starts at it: its own right side and the left side
            // of the next key.
            for (const FbxAnimCurveKey& k : curve->Keys())
                out.Line("  key %lld %.9g flags %d slopes %.9g %.9g weights %.9g %.9g", (long long)k.time, double(k.value), k.flags,
                         double(k.rightSlope), double(k.nextLeftSlope), double(k.rightWeight), double(k.nextLeftWeight));
        }
    }
    return out.Text();
}
