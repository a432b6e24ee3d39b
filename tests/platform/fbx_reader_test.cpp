// The binary and ASCII readers: one scene in every encoding, and hostile files.
#include "platform/fbx/fbx_dump.h"
#include "platform/fbx/fbx_records.h"
#include "tests/platform/fbx_test_support.h"
#include "tests/support/fbx_scenes.h"

#include <gtest/gtest.h>

namespace {
using namespace fbxtest;

// Start, middle and end of the sample's one-second take, so the compared dumps cover animated
// values as well as static ones.
std::vector<FbxTime> DumpTimes() { return {FbxTime(0), FbxTime(kTicksPerSecond / 2), FbxTime(kTicksPerSecond)}; }

TEST(FbxReader, SampleSceneReadsTheSameFromEveryEncoding) {
    Scene sample = MakeSampleScene();
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    std::string ascii = sample.Ascii(7400);
    // Binary files use 32-bit record headers before version 7500 and 64-bit ones from there on.
    // The cases cover both widths, raw and compressed arrays, and text.
    std::vector<Case> cases = {
        {"binary 7400 raw", sample.Binary(7400, false)},
        {"binary 7500 zlib", sample.Binary(7500, true)},
        {"binary 7700 raw", sample.Binary(7700, false)},
        {"ascii 7400", std::vector<uint8_t>(ascii.begin(), ascii.end())},
    };
    std::string first;
    for (const Case& c : cases) {
        ImportResult r = Import(c.bytes);
        ASSERT_TRUE(r.initialized && r.imported) << c.label << ": " << r.error;
        std::string dump = FbxDumpScene(*r.scene, DumpTimes());
        // The first case's dump becomes the reference for the others, so a later mismatch names
        // the encoding that differs from binary 7400.
        if (first.empty()) first = dump;
        EXPECT_EQ(dump, first) << c.label;
    }
    // The dump holds the parts that matter, so equal dumps mean equal scenes.
    for (const char* part : {"weights 1 1 0.5 0.5", "shape indices 4 5", "file \"art/textures/wood.tga\"", "userdata \"rock_kmat\" Int 1 0",
                             "take \"Take 001\" 0 46186158000", "polygons 0 1 2 3 -1 3 2 4 5 -1"})
        EXPECT_NE(first.find(part), std::string::npos) << part;
}

// The version is checked when the importer is initialized, before any object is read. Text that
// isn't FBX at all must give a different code, so callers can tell an unsupported version from an
// unknown format.
TEST(FbxReader, VersionsOutsideSevenAreRefusedWithStatusSix) {
    Scene sample = MakeSampleScene();
    for (uint32_t version : {6100u, 7800u}) {
        ImportResult r = Import(sample.Binary(version, false));
        EXPECT_FALSE(r.initialized) << version;
        EXPECT_EQ(r.code, FbxStatus::eInvalidFileVersion) << version;
        r = Import(sample.Ascii(version));
        EXPECT_FALSE(r.initialized) << version;
        EXPECT_EQ(r.code, FbxStatus::eInvalidFileVersion) << version;
    }
    ImportResult r = Import(std::string("not an fbx file at all"));
    EXPECT_FALSE(r.initialized);
    EXPECT_EQ(r.code, FbxStatus::eInvalidFile);
}

// Every prefix and every single flipped byte either reads or fails with a
// message; a failure never leaves objects in the scene.
TEST(FbxReader, PrefixesAndFlippedBytesFailCleanly) {
    QuietLog quiet;
    Scene sample = MakeSampleScene();
    std::string ascii = sample.Ascii();
    std::vector<std::vector<uint8_t>> files = {sample.Binary(7400, false), sample.Binary(7500, true),
                                               std::vector<uint8_t>(ascii.begin(), ascii.end())};
    for (const std::vector<uint8_t>& file : files) {
        size_t fullPrefixesOk = 0;
        for (size_t n = 0; n < file.size(); ++n) {
            // n stops one short of the file's size, so the complete file is never among the
            // prefixes counted here.
            ImportResult r = Import(file.data(), n);
            if (r.initialized && r.imported) ++fullPrefixesOk;
            else {
                EXPECT_FALSE(r.error.empty());
                // Two objects are what the scene holds when nothing has been imported. A higher
                // number means a failed import left part of its work behind.
                EXPECT_EQ(r.scene->Objects().size(), 2u) << "a failed import left objects, prefix " << n;
            }
        }
        // Only cuts inside the footer (or the ASCII trailing lines) may read.
        EXPECT_LT(fullPrefixesOk, 40u);
        for (size_t i = 0; i < file.size(); ++i) {
            std::vector<uint8_t> flipped = file;
            // XOR with a nonzero mask changes the byte whatever it held.
            flipped[i] ^= 0xA5;
            ImportResult r = Import(flipped);
            // A flipped byte may still give a readable file, such as one with a different
            // coordinate, so success is accepted and only failures are checked for leftovers.
            if (!(r.initialized && r.imported)) {
                EXPECT_EQ(r.scene->Objects().size(), 2u);
            }
        }
    }
}

// A binary file of one top-level record holding one array value.
std::vector<uint8_t> OneArrayFile(uint32_t count, uint32_t encoding, const std::vector<uint8_t>& payload) {
    // count and encoding are written exactly as passed, without regard to the payload, which lets
    // callers declare sizes that the data doesn't have.
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    const char magic[] = "Kaydara FBX Binary  ";
    // 20 characters and the closing zero make 21 bytes. Two more bytes and the version bring the
    // header to 27, where the first record starts.
    out.resize(21);
    std::memcpy(out.data(), magic, 21);
    out.push_back(0x1A);
    out.push_back(0);
    put32(7400);
    // One type byte, three 32-bit fields (count, encoding, payload length) and the payload.
    size_t valueBytes = 1 + 12 + payload.size();
    // A record stores the absolute offset of its end. out.size() is still the record's start here,
    // 13 is the record header and 1 the name. With a payload of 1000 bytes: 27 + 13 + 1 + 1013 =
    // 1054.
    put32(uint32_t(out.size() + 13 + 1 + valueBytes));
    put32(1);
    put32(uint32_t(valueBytes));
    out.push_back(1);
    out.push_back('A');
    out.push_back('d');
    put32(count);
    put32(encoding);
    put32(uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    // A record header of 13 zero bytes ends the top-level list.
    out.insert(out.end(), 13, 0);
    return out;
}

std::vector<uint8_t> Deflate(const std::vector<double>& values) {
    // compressBound gives the largest size the output can need. compress2 then overwrites length
    // with the real one, and the buffer is cut to it so that no padding counts as payload.
    uLongf length = compressBound(uLong(values.size() * 8));
    std::vector<uint8_t> packed(length);
    compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(values.data()), uLong(values.size() * 8), 6);
    packed.resize(length);
    return packed;
}

TEST(FbxReader, ArrayLengthsAreCheckedBeforeAnythingIsAllocated) {
    QuietLog quiet;
    struct Case {
        const char* label;
        std::vector<uint8_t> file;
        const char* error;  // empty: reads
    };
    std::vector<double> ten(10, 1.5);
    std::vector<uint8_t> packed = Deflate(ten);
    // 0x20000000 doubles take exactly 4 GiB, a byte count that wraps to 0 in 32 bits, so the size
    // check has to be done in a wider type. The packed stream inflates to 80 bytes, where a count
    // of 9 expects 72 and a count of 11 expects 88.
    std::vector<Case> cases = {
        {"zlib, count matches", OneArrayFile(10, 1, packed), ""},
        {"1 KB declaring 4 GB", OneArrayFile(0x20000000u, 1, std::vector<uint8_t>(1000, 0x78)), "larger than its compressed data"},
        {"raw declaring 4 GB", OneArrayFile(0x20000000u, 0, std::vector<uint8_t>(1000, 0)), "raw array length"},
        {"inflates to more than the count", OneArrayFile(9, 1, packed), "inflated array size differs"},
        {"inflates to less than the count", OneArrayFile(11, 1, packed), "inflated array size differs"},
        {"unknown encoding", OneArrayFile(10, 2, packed), "unknown array encoding"},
        {"corrupt stream", OneArrayFile(10, 1, std::vector<uint8_t>(40, 0x33)), ""},
    };
    for (const Case& c : cases) {
        fbxfile::FbxFile file;
        std::string error;
        bool ok = fbxfile::ReadBinaryFbx(c.file.data(), c.file.size(), file, error);
        // The corrupt stream has an empty error text too, but it must fail. It is told apart by
        // its label, so renaming that label changes what the case expects.
        if (std::string(c.error).empty() && std::string(c.label) != "corrupt stream") {
            ASSERT_TRUE(ok) << c.label << ": " << error;
            ASSERT_EQ(file.root.children.size(), 1u);
            EXPECT_EQ(file.root.children[0].values[0].reals, ten);
        } else {
            EXPECT_FALSE(ok) << c.label;
            // Searching for an empty string always succeeds, so the corrupt stream may fail with
            // any message.
            EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": " << error;
        }
    }
}

TEST(FbxReader, NestingDeeperThanTheLimitIsRefused) {
    for (int depth : {fbxfile::kMaxRecordDepth, fbxfile::kMaxRecordDepth + 2}) {
        Record root;
        // The ASCII reader takes the version from this record and refuses text without it,
        // whatever the nesting.
        root.Add("FBXHeaderExtension").Add("FBXVersion", {Value::I(7400)});
        Record* r = &root;
        // r moves down to the record just added, so each pass nests one level deeper and the
        // outermost N is level 1.
        for (int i = 0; i < depth; ++i) r = &r->Add("N", {Value::I(i)});
        fbxfile::FbxFile file;
        std::string error;
        std::vector<uint8_t> binary = WriteBinary(root, 7400, false);
        std::string ascii = WriteAscii(root);
        // A chain exactly at the limit must still read; the longer one must be refused by both
        // readers.
        bool deep = depth > fbxfile::kMaxRecordDepth;
        EXPECT_EQ(fbxfile::ReadBinaryFbx(binary.data(), binary.size(), file, error), !deep) << depth << " " << error;
        EXPECT_EQ(fbxfile::ReadAsciiFbx(ascii.data(), ascii.size(), file, error), !deep) << depth << " " << error;
    }
}

TEST(FbxReader, AsciiSyntaxErrorsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The first four texts open with a complete header, so the reader gets past it to the broken
    // record A. The fifth never closes the header itself. The last is well formed and fails for
    // its missing version alone.
    const Case cases[] = {
        {"FBXHeaderExtension: {\n FBXVersion: 7400\n}\nA: 1, {\n", "value expected"},
        {"FBXHeaderExtension: {\n FBXVersion: 7400\n}\nA: *3 {\n a: 1,2\n}\n", "holds 2 values, not 3"},
        {"FBXHeaderExtension: {\n FBXVersion: 7400\n}\nA: *99999999 {\n a: 1\n}\n", "count larger than the file"},
        {"FBXHeaderExtension: {\n FBXVersion: 7400\n}\nA: \"open\n", "value expected"},
        {"FBXHeaderExtension: {\n FBXVersion: 7400\n", "'}' missing"},
        {"A: 1\n", "no FBXVersion"},
    };
    for (const Case& c : cases) {
        fbxfile::FbxFile file;
        std::string error;
        EXPECT_FALSE(fbxfile::ReadAsciiFbx(c.text, std::strlen(c.text), file, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

// Finds the sample's mesh by its id, the first value of the record. If no record has id 400 it
// returns the first one, so the id must stay in step with MakeSampleScene.
Record& MeshRecord(Scene& s) {
    for (Record& r : s.Objects().children)
        if (r.values[0].integer == 400) return r;
    return s.Objects().children.front();
}

TEST(FbxReader, IndicesOutsideTheirArraysFailTheImport) {
    QuietLog quiet;
    struct Case {
        const char* label;
        void (*spoil)(Scene&);
        const char* error;
    };
    // Each case breaks one thing in a fresh sample and leaves the rest valid, so the message can
    // be tied to that change. The first list closes properly with ~3 and only corner 9 is wrong;
    // the second has valid corners but no negative entry to close the polygon.
    const Case cases[] = {
        {"polygon corner past the points",
         [](Scene& s) { MeshRecord(s).Find("PolygonVertexIndex")->values = {Value::Ints({0, 1, 9, ~3})}; }, "outside the mesh's points"},
        {"open last polygon", [](Scene& s) { MeshRecord(s).Find("PolygonVertexIndex")->values = {Value::Ints({0, 1, 2})}; },
         "not closed"},
        {"uv index past the uvs",
         [](Scene& s) { MeshRecord(s).Find("LayerElementUV")->Find("UVIndex")->values = {Value::Ints({0, 1, 2, 3, 3, 2, 4, 6})}; },
         "UVIndex entry outside"},
        {"normals too few for their mapping",
         [](Scene& s) { MeshRecord(s).Find("LayerElementNormal")->Find("Normals")->values = {Value::Doubles({0, 0, 1})}; },
         "Normals shorter"},
        {"material index past the materials",
         [](Scene& s) { MeshRecord(s).Find("LayerElementMaterial")->Find("Materials")->values = {Value::Ints({0, 2})}; },
         "material index"},
        {"cluster index past the points",
         [](Scene& s) {
             // Record 701 is the cluster. The first three indices are plausible and the last is
             // far out of range, so checking just the start of the list would miss it.
             for (Record& r : s.Objects().children)
                 if (r.values[0].integer == 701) r.Find("Indexes")->values = {Value::Ints({0, 1, 2, 30})};
         },
         "cluster index"},
        {"shape index past the points",
         [](Scene& s) {
             // The intact shape moves points 4 and 5; here the second index becomes 6.
             for (Record& r : s.Objects().children)
                 if (r.values[0].integer == 802) r.Find("Indexes")->values = {Value::Ints({4, 6})};
         },
         "shape index"},
        {"curve times going back",
         [](Scene& s) {
             // Key lookup by time relies on ordered keys, so a later key with an earlier time has
             // to be refused.
             for (Record& r : s.Objects().children)
                 if (r.values[0].integer == 903) r.Find("KeyTime")->values = {Value::Longs({10, 5})};
         },
         "times decrease"},
        {"same id twice", [](Scene& s) { s.Object("Material", 500, "Again", ""); }, "used twice"},
    };
    for (const Case& c : cases) {
        Scene s = MakeSampleScene();
        c.spoil(s);
        for (bool binary : {true, false}) {
            ImportResult r = binary ? Import(s.Binary(7500, true)) : Import(s.Ascii());
            // The header is untouched, so initialization succeeds and the failure must come from
            // the import itself.
            EXPECT_TRUE(r.initialized) << c.label;
            EXPECT_FALSE(r.imported) << c.label;
            EXPECT_NE(r.error.find(c.error), std::string::npos) << c.label << ": " << r.error;
            EXPECT_EQ(r.scene->Objects().size(), 2u) << c.label;
            // Failed files must not leave nodes hanging under the root either, beyond the object
            // count checked above.
            EXPECT_EQ(r.scene->GetRootNode()->GetChildCount(), 0) << c.label;
        }
    }
}

// Builds a single chain in which node 1 hangs under the root and every other node under the one
// before it. 4096 levels must import and 4098 must not.
TEST(FbxReader, HierarchiesDeeperThanTheLimitFailTheImport) {
    for (int depth : {4096, 4098}) {
        Scene s;
        for (int64_t id = 1; id <= depth; ++id) {
            s.Object("Model", id, "N", "Null");
            s.OO(id, id - 1);
        }
        ImportResult r = Import(s.Binary(7500, false));
        EXPECT_EQ(r.imported, depth <= 4096) << depth << ": " << r.error;
        if (r.imported) {
            // The root is node 0, so in a chain of this length the deepest node has the index
            // depth.
            FbxNode* last = r.scene->GetNode(depth);
            ASSERT_TRUE(last);
            // The deepest global transform depends on every ancestor. None of them has a transform
            // of its own, so the result is the identity.
            EXPECT_EQ(last->EvaluateGlobalTransform(), FbxAMatrix());
        }
    }
}

TEST(FbxReader, CyclicAndSecondParentsAreDroppedWithAWarning) {
    // The captured text is searched below for both warnings.
    QuietLog log;
    Scene s;
    for (int64_t id : {1, 2, 3, 4, 5}) s.Object("Model", id, "N" + std::to_string(id), "Null");
    s.OO(1, 0);
    s.OO(2, 1);
    s.OO(3, 2);
    // Node 3 already hangs under 2. The first link wins, so its parent stays N2.
    s.OO(3, 1);  // a second parent
    s.OO(4, 5);
    // Node 4 is already under 5. Accepting this link would make each the other's ancestor, and a
    // walk towards the root would never end.
    s.OO(5, 4);  // would close a cycle
    ImportResult r = Import(s.Binary(7400, false));
    ASSERT_TRUE(r.imported) << r.error;
    FbxNode* n1 = FindNode(*r.scene, "N1");
    FbxNode* n3 = FindNode(*r.scene, "N3");
    ASSERT_TRUE(n1 && n3);
    EXPECT_EQ(n1->GetParent(), r.scene->GetRootNode());
    EXPECT_EQ(std::string(n3->GetParent()->GetName()), "N2");
    // The recursive count finds N1, N2 and N3. N4 and N5 aren't below the root, since the link
    // that would have given N5 a parent was dropped.
    EXPECT_EQ(r.scene->GetRootNode()->GetChildCount(true), 3);
    EXPECT_NE(log.text.find("second parent"), std::string::npos);
    EXPECT_NE(log.text.find("cycle"), std::string::npos);
    FbxNode* n5 = FindNode(*r.scene, "N5");
    ASSERT_TRUE(n5);
    // N5 keeps its child N4 but isn't moved under the root, so code that walks the scene from
    // there won't meet either of them. FindNode still returns N5.
    EXPECT_EQ(n5->GetParent(), nullptr);
    EXPECT_EQ(n5->GetChildCount(), 1);
}

}  // namespace

namespace {
using namespace fbxtest;

// Hand-written ASCII in the layout other tools write: comments, bare flag
// words, space before ':', arrays wrapped over lines, takes overriding spans.
TEST(FbxReader, AsciiAsOtherToolsWriteIt) {
    // The nine vertex values wrap onto an unindented line after a trailing comma and must still be
    // read as one array. The empty Edges array has no "a:" entry at all.
    const char* text =
        "; FBX 7.3.0 project file\n"
        "FBXHeaderExtension:  {\n"
        "\tFBXHeaderVersion: 1003\n"
        "\tFBXVersion: 7300\n"
        "}\n"
        "Objects:  {\n"
        "\tModel: 10, \"Model::Rig:Hips\", \"LimbNode\" {\n"
        "\t\tVersion: 232\n"
        "\t\tProperties70:  {\n"
        "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1.5,-2,3e1\n"
        "\t\t}\n"
        "\t\tShading: T\n"
        "\t\tCulling: \"CullingOff\"\n"
        "\t}\n"
        "\tGeometry: 11, \"Geometry::Tri\", \"Mesh\" {\n"
        "\t\tVertices: *9 {\n"
        "\t\t\ta: 0,0,0,1,0,\n"
        "0,0,1,0\n"
        "\t\t} \n"
        "\t\tPolygonVertexIndex: *3 {\n"
        "\t\t\ta: 0,1,-3\n"
        "\t\t}\n"
        "\t\tEdges: *0 {\n"
        "\t\t}\n"
        "\t}\n"
        "\tModel: 12, \"Model::Tri\", \"Mesh\" {\n"
        "\t}\n"
        "\tAnimationStack: 20, \"AnimStack::Walk\", \"\" {\n"
        "\t}\n"
        "}\n"
        "; links\n"
        "Connections:  {\n"
        "\tC: \"OO\",10,0\n"
        "\tC: \"OO\",12,10\n"
        "\tC: \"OO\",11,12\n"
        "}\n"
        "Takes:  {\n"
        "\tCurrent: \"Walk\"\n"
        "\tTake: \"Walk\" {\n"
        "\t\tLocalTime: 0,92372316000\n"
        "\t\tReferenceTime: 0,92372316000\n"
        "\t}\n"
        "}\n";
    ImportResult r = Import(std::string(text));
    ASSERT_TRUE(r.initialized && r.imported) << r.error;
    FbxNode* hips = FindNode(*r.scene, "Rig:Hips");
    ASSERT_TRUE(hips);
    // The text has no attribute object for the LimbNode, so the node gets a null attribute and
    // GetNodeAttribute can be used without a check.
    EXPECT_EQ(hips->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eNull);
    FbxAMatrix& m = hips->EvaluateGlobalTransform();
    EXPECT_EQ(m.GetT()[0], 1.5);
    // The third component is written as 3e1, so exponents must be understood.
    EXPECT_EQ(m.GetT()[2], 30.0);
    FbxMesh* mesh = FindNode(*r.scene, "Tri")->GetMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    // The wrapped values form (0,0,0), (1,0,0) and (0,1,0); a value lost at the line break would
    // shift this one.
    EXPECT_EQ(mesh->GetControlPoints()[2][1], 1.0);
    // -3 is the complement of 2, so the closing corner reads as point 2.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 2);
    FbxTakeInfo* take = r.scene->GetTakeInfo("Walk");
    ASSERT_TRUE(take);
    // The animation stack carries no times of its own, so this stop, two seconds in ticks, has to
    // come from the Takes section.
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 92372316000LL);
    EXPECT_EQ(r.scene->CurrentTakeName(), "Walk");
}

}  // namespace
