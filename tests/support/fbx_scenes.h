// Scenes written by the test FBX writer: the sample scene the format tests
// compare across encodings (and the fuzz seeds start from), and the grid of
// the benchmark.
#pragma once

#include "tests/support/fbx_writer.h"

namespace fbxtest {

// FBX time unit. At 30 frames per second one frame is 46186158000 / 30 = 1539538600 ticks.
constexpr int64_t kTicksPerSecond = 46186158000LL;

// The bits of a float whose low and high 16 bits hold two weights in 1/10000.
inline double PackWeights(double right, double nextLeft) {
    // Adding 0.5 rounds to the nearest step. A weight of 1/3 becomes 3333, or 0x0D05, so two of
    // them give the bits 0x0D050D05. The value survives the trip through double because the writer
    // narrows it back to the same float.
    uint32_t bits = uint32_t(right * 10000 + 0.5) | (uint32_t(nextLeft * 10000 + 0.5) << 16);
    float f;
    std::memcpy(&f, &bits, 4);
    return double(f);
}

// Y-up, centimetres, 30 fps. A quad mesh "Body" of two polygons (six
// control points) skinned to two bones Root and Tip, with two materials (the
// first with a file texture on its diffuse channel), normals, a UV set, a
// colour layer, a user-data channel, a blend shape "blendShape1.smile" and a
// 31-frame stack turning Tip about z and driving the shape.
inline Scene MakeSampleScene() {
    // The references returned below point into vectors that grow, so each object is completed
    // before the next one is added to the same section. Objects are tied together by their ids in
    // the connections at the end.
    Scene s;
    s.Global("UpAxis", "int", Value::I(1));
    s.Global("UpAxisSign", "int", Value::I(1));
    s.Global("FrontAxis", "int", Value::I(2));
    s.Global("FrontAxisSign", "int", Value::I(1));
    s.Global("CoordAxis", "int", Value::I(0));
    s.Global("CoordAxisSign", "int", Value::I(1));
    s.Global("UnitScaleFactor", "double", Value::D(1.0));
    s.Global("TimeMode", "enum", Value::I(6));
    Record& info = s.SceneInfo();
    Scene::P(info, "DocumentUrl", "KString", "", {Value::S("c:/art/body.fbx")});
    Scene::P(info, "Original|FileName", "KString", "", {Value::S("c:/art/body_source.fbx")});

    // A template holds defaults for its object type. The models below set no scaling of their own,
    // so they rely on the 1, 1, 1 given here.
    Record& nodeTemplate = s.Template("Model", "FbxNode");
    Scene::P(nodeTemplate, "Lcl Scaling", "Lcl Scaling", "A", {Value::D(1), Value::D(1), Value::D(1)});
    Scene::P(nodeTemplate, "InheritType", "enum", "", {Value::I(1)});

    Record& body = s.Object("Model", 100, "Body", "Mesh");
    Scene::P3(body, "Lcl Translation", 0, 0, 0);
    Record& rootBone = s.Object("Model", 200, "Rig:Root", "LimbNode");
    Scene::P3(rootBone, "Lcl Translation", 0, 1, 0);
    Record& tipBone = s.Object("Model", 201, "Rig:Tip", "LimbNode");
    // Relative to its parent Root, which sits at y 1, so Tip stands at y 3 in the scene.
    Scene::P3(tipBone, "Lcl Translation", 0, 2, 0);
    Scene::P(tipBone, "kstFlexSlider", "double", "AU", {Value::D(0.25), Value::D(-1), Value::D(1)});
    s.Object("NodeAttribute", 300, "Rig:Root", "LimbNode");
    s.Object("NodeAttribute", 301, "Rig:Tip", "LimbNode");

    Record& mesh = s.Object("Geometry", 400, "Body", "Mesh");
    mesh.Add("Vertices", {Value::Doubles({0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 1, 4, 0, 0, 4, 0})});
    // A complemented index ends a polygon: ~3 is stored as -4 and closes the quad 0, 1, 2, 3. The
    // second quad is 3, 2, 4, 5 and shares the edge between points 2 and 3.
    mesh.Add("PolygonVertexIndex", {Value::Ints({0, 1, 2, ~3, 3, 2, 4, ~5})});
    Record& normals = mesh.Add("LayerElementNormal", {Value::I(0)});
    normals.Add("Version", {Value::I(101)});
    normals.Add("Name", {Value::S("")});
    normals.Add("MappingInformationType", {Value::S("ByPolygonVertex")});
    normals.Add("ReferenceInformationType", {Value::S("Direct")});
    // One normal per polygon corner: two quads make eight corners and so 24 numbers.
    normals.Add("Normals", {Value::Doubles({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1})});
    Record& uv = mesh.Add("LayerElementUV", {Value::I(0)});
    uv.Add("Name", {Value::S("map1")});
    uv.Add("MappingInformationType", {Value::S("ByPolygonVertex")});
    uv.Add("ReferenceInformationType", {Value::S("IndexToDirect")});
    uv.Add("UV", {Value::Doubles({0, 0, 1, 0, 1, 0.5, 0, 0.5, 1, 1, 0, 1})});
    // One entry per corner, in the order of the polygon indices, each choosing one of the six UV
    // pairs above. The corners on the shared edge reuse pairs 2 and 3.
    uv.Add("UVIndex", {Value::Ints({0, 1, 2, 3, 3, 2, 4, 5})});
    Record& colors = mesh.Add("LayerElementColor", {Value::I(0)});
    colors.Add("Name", {Value::S("export_Wetness")});
    colors.Add("MappingInformationType", {Value::S("ByControlPoint")});
    colors.Add("ReferenceInformationType", {Value::S("Direct")});
    // Mapped by control point, unlike the normals: six points with four components each.
    colors.Add("Colors", {Value::Doubles({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 1, 0, 0, 0, 1})});
    Record& materials = mesh.Add("LayerElementMaterial", {Value::I(0)});
    materials.Add("MappingInformationType", {Value::S("ByPolygon")});
    materials.Add("ReferenceInformationType", {Value::S("IndexToDirect")});
    // One index per polygon into the materials connected to the model. The first quad takes the
    // first of them, so the order in which 500 and 501 are connected below matters.
    materials.Add("Materials", {Value::Ints({0, 1})});
    Record& user = mesh.Add("LayerElementUserData", {Value::I(0)});
    user.Add("MappingInformationType", {Value::S("ByPolygon")});
    Record& channel = user.Add("UserDataArray");
    channel.Add("UserDataType", {Value::S("Int")});
    channel.Add("UserDataName", {Value::S("rock_kmat")});
    // One integer per polygon, matching the mapping declared for this layer.
    channel.Add("UserData", {Value::Ints({1, 0})});

    Record& skinMaterial = s.Object("Material", 500, "Skin", "");
    Scene::P(skinMaterial, "DiffuseColor", "Color", "A", {Value::D(0.8), Value::D(0.8), Value::D(0.8)});
    s.Object("Material", 501, "Cloth", "");
    Record& texture = s.Object("Texture", 600, "wood", "");
    texture.Add("FileName", {Value::S("art/textures/wood.tga")});
    texture.Add("RelativeFilename", {Value::S("textures/wood.tga")});

    s.Object("Deformer", 700, "Skin", "Skin");
    Record& rootCluster = s.Object("Deformer", 701, "Cluster Root", "Cluster");
    rootCluster.Add("Mode", {Value::S("Normalize")});
    // Points 0 and 1 belong wholly to Root, 4 and 5 wholly to Tip, and 2 and 3 are split in half,
    // so the weights of each point add up to 1 across the two clusters. The clusters also carry
    // different mode strings.
    rootCluster.Add("Indexes", {Value::Ints({0, 1, 2, 3})});
    rootCluster.Add("Weights", {Value::Doubles({1, 1, 0.5, 0.5})});
    Record& tipCluster = s.Object("Deformer", 702, "Cluster Tip", "Cluster");
    tipCluster.Add("Mode", {Value::S("TotalOne")});
    tipCluster.Add("Indexes", {Value::Ints({2, 3, 4, 5})});
    tipCluster.Add("Weights", {Value::Doubles({0.5, 0.5, 1, 1})});

    s.Object("Deformer", 800, "BlendShape", "BlendShape");
    Record& shapeChannel = s.Object("Deformer", 801, "blendShape1.smile", "BlendShapeChannel");
    shapeChannel.Add("DeformPercent", {Value::D(0)});
    Record& shape = s.Object("Geometry", 802, "smile", "Shape");
    // Lists only the points that move, with offsets rather than positions. At full strength point
    // 4 goes from x 1 to 1.5 and point 5 from 0 to -0.5, which widens the top edge.
    shape.Add("Indexes", {Value::Ints({4, 5})});
    shape.Add("Vertices", {Value::Doubles({0.5, 0, 0, -0.5, 0, 0})});

    Record& stack = s.Object("AnimationStack", 900, "Take 001", "");
    // One second at 30 frames per second spans 30 intervals, hence 31 frames counting both ends.
    Scene::P(stack, "LocalStop", "KTime", "", {Value::L(kTicksPerSecond)});
    Scene::P(stack, "ReferenceStop", "KTime", "", {Value::L(kTicksPerSecond)});
    s.Object("AnimationLayer", 901, "BaseLayer", "");
    Record& rotationNode = s.Object("AnimationCurveNode", 902, "R", "");
    Scene::P(rotationNode, "d|X", "Number", "A", {Value::D(0)});
    Scene::P(rotationNode, "d|Y", "Number", "A", {Value::D(0)});
    Scene::P(rotationNode, "d|Z", "Number", "A", {Value::D(0)});
    // Two keys turn from 0 to 90 degrees over the second. They share one attribute: a single flag
    // value with four data numbers.
    s.Curve(903, {0, kTicksPerSecond}, {0, 90}, {0x4}, {0, 0, PackWeights(1.0 / 3, 1.0 / 3), 0});
    Record& percentNode = s.Object("AnimationCurveNode", 904, "DeformPercent", "");
    Scene::P(percentNode, "d|DeformPercent", "Number", "A", {Value::D(0)});
    // Rises to 100 percent at frame 15 and falls to 50 at frame 30. Here each of the three keys
    // has its own flag value, so the attribute data holds twelve numbers.
    s.Curve(905, {0, kTicksPerSecond / 2, kTicksPerSecond}, {0, 100, 50}, {0x8 | 0x400, 0x8 | 0x400, 0x8 | 0x400},
            {0, 0, PackWeights(1.0 / 3, 1.0 / 3), 0, 0, 0, PackWeights(1.0 / 3, 1.0 / 3), 0, 0, 0, PackWeights(1.0 / 3, 1.0 / 3), 0});

    Record& takes = s.Takes("Take 001");
    Record& take = takes.Add("Take", {Value::S("Take 001")});
    take.Add("LocalTime", {Value::L(0), Value::L(kTicksPerSecond)});
    take.Add("ReferenceTime", {Value::L(0), Value::L(kTicksPerSecond)});

    // The source is the child and the destination its parent; 0 is the scene's root.
    s.OO(100, 0);
    s.OO(200, 0);
    s.OO(201, 200);
    s.OO(300, 200);
    s.OO(301, 201);
    s.OO(400, 100);
    s.OO(500, 100);
    s.OO(501, 100);
    s.OP(600, 500, "DiffuseColor");
    s.OO(700, 400);
    s.OO(701, 700);
    s.OO(702, 700);
    // Linking a bone into a cluster tells which bone that cluster's weights belong to.
    s.OO(200, 701);
    s.OO(201, 702);
    s.OO(800, 400);
    s.OO(801, 800);
    s.OO(802, 801);
    s.OO(901, 900);
    s.OO(902, 901);
    // The curve node hangs in the layer and also drives a named property. Only its Z channel gets
    // a curve, so X and Y keep their default of 0.
    s.OP(902, 201, "Lcl Rotation");
    s.OP(903, 902, "d|Z");
    s.OO(904, 901);
    s.OP(904, 801, "DeformPercent");
    s.OP(905, 904, "d|DeformPercent");
    return s;
}

// A flat grid mesh of about `triangles` triangles in one model, written as
// triangles (for the benchmark).
inline Scene MakeGridScene(int triangles) {
    Scene s;
    // Finds the smallest square grid with enough triangles, two per cell. A request for 1000 stops
    // at side 23, which gives 1058; zero or less still gives one cell.
    int side = 1;
    while (2 * side * side < triangles) ++side;
    std::vector<double> points;
    points.reserve(size_t(side + 1) * size_t(side + 1) * 3);
    // Points are stored row by row. The height cycles through 0 to 4: x 1, y 0 gives 2, while x 1,
    // y 1 gives 0.
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) points.insert(points.end(), {double(x), double(y), double((x * 7 + y * 3) % 5)});
    std::vector<int64_t> polygons;
    std::vector<double> normals;
    polygons.reserve(size_t(side) * size_t(side) * 6);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Point indices of the cell's corners, a row being side + 1 points long. With side 2
            // the cell at x 1, y 1 has a 4, b 5, c 7 and d 8, written as the triangles 4, 5, ~8
            // and 4, 8, ~7.
            int64_t a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            polygons.insert(polygons.end(), {a, b, ~d, a, d, ~c});
        }
    // Sized from the polygon list, so it must run before that list is moved into the mesh. Every
    // corner gets the normal 0, 0, 1, whatever the heights are.
    normals.assign(polygons.size() * 3, 0.0);
    for (size_t i = 2; i < normals.size(); i += 3) normals[i] = 1.0;
    Record& model = s.Object("Model", 10, "Grid", "Mesh");
    Scene::P3(model, "Lcl Translation", 0, 0, 0);
    Record& mesh = s.Object("Geometry", 11, "Grid", "Mesh");
    mesh.Add("Vertices", {Value::Doubles(std::move(points))});
    mesh.Add("PolygonVertexIndex", {Value::Ints(std::move(polygons))});
    Record& layer = mesh.Add("LayerElementNormal", {Value::I(0)});
    layer.Add("MappingInformationType", {Value::S("ByPolygonVertex")});
    layer.Add("ReferenceInformationType", {Value::S("Direct")});
    layer.Add("Normals", {Value::Doubles(std::move(normals))});
    s.OO(10, 0);
    s.OO(11, 10);
    return s;
}

}  // namespace fbxtest
