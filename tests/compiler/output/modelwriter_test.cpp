/*
 * Runs the model writer on a small two-bone model and reads the files back through the record
 * structs. Apart from the one on checksum arithmetic, the tests fill the global compile state with
 * BuildModel(), adjust it or the options, and call Write(), which gives an exit status and the
 * console text. The file bytes then go through AlignedCopy into 32-bit words, so that structs can
 * be laid over them. Tests that write more than once read the file again after a change, since the
 * records they hold belong to the earlier image.
 */
#include "writer_fixture.h"

#include "bones/studiohdr_view.h"
#include "compiler/output/byteswapfiles.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/records/studioprocbones.h"
#include "physics/cloth/authphysfx.h"

#include <cstring>

namespace {

// Lays the header over the words without copying. The pointer, and any record reached from it, is
// valid until the vector is destroyed or assigned again.
const studiohdr_t* Header(const std::vector<uint32_t>& words) { return reinterpret_cast<const studiohdr_t*>(words.data()); }

// Fields of the vertex file at their documented offsets.
template <class T>
T At(const std::string& bytes, size_t offset) {
    // A field that would run past the end gives zero instead of reading outside the string: an
    // int32 at offset 60 of a 62-byte file needs 64 bytes and yields 0. memcpy is used because the
    // bytes need not be aligned for T.
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
// Byte offsets of fields in the file header. The last two fields hold offsets themselves, counted
// from the start of the file, to the vertex and tangent arrays.
constexpr size_t kVvdChecksum = 8, kVvdLodVertexes = 16, kVvdVertexData = 56, kVvdTangentData = 60;
// The size is the distance from one vertex to the next; the other three are offsets inside a
// single vertex.
constexpr size_t kVertexSize = 48, kVertexBone0 = 12, kVertexPosition = 16, kVertexTexCoord = 40;

}  // namespace

TEST_F(WriterTest, HeaderFieldsAndChecksum) {
    BuildModel();
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string bytes = ReadOutput(MdlPath());
    // Fatal, because the header fields and the second header are read in place below and a shorter
    // file would be read past its end.
    ASSERT_GE(bytes.size(), 664u);
    std::vector<uint32_t> words = AlignedCopy(bytes);
    const studiohdr_t* header = Header(words);

    EXPECT_EQ(std::memcmp(bytes.data(), "IDST", 4), 0);
    EXPECT_EQ(header->version, 49);
    EXPECT_STREQ(header->name, "test/box.mdl");
    EXPECT_EQ(size_t(header->length), bytes.size());
    EXPECT_EQ(header->studiohdr2index, 408);
    ASSERT_NE(ValidateStudioHeader(words.data(), bytes.size()), nullptr);
    // Hull from the first sequence; no $cbox: the view box is the origin.
    EXPECT_EQ(header->hull_min.z, 0.0f);
    EXPECT_EQ(header->hull_max.z, 20.0f);
    EXPECT_EQ(header->view_bbmin.x, 0.0f);
    EXPECT_EQ(header->view_bbmax.z, 0.0f);
    // Each section has to start behind the headers, which end at 664, and before the end of the
    // file. The lower bound also catches an offset left at zero.
    const int32_t offsets[] = {header->boneindex, header->localanimindex, header->localseqindex,
                               header->textureindex, header->bodypartindex, header->keyvalueindex,
                               header->bonetablebynameindex, header->skinindex};
    for (int32_t offset : offsets) {
        EXPECT_GE(offset, 664);
        EXPECT_LT(offset, header->length);
    }

    // The checksum covers the file as it was before length, mesh ids,
    // texture flags and the cloth offset were set.
    std::vector<uint32_t> before = words;
    // Works on a copy, so that words and header keep the finished values while the late fields are
    // set back to zero.
    studiohdr_t* clean = reinterpret_cast<studiohdr_t*>(before.data());
    // Has to be saved before the next line clears it. The sum is taken with the checksum field
    // itself at zero.
    const int32_t stored = clean->checksum;
    clean->checksum = 0;
    clean->length = 0;
    clean->pStudioHdr2()->clothoffset = 0;
    // Both texture fields are filled in late, so either one left in place would change the sum.
    for (int t = 0; t < clean->numtextures; ++t) {
        auto* texture = reinterpret_cast<mstudiotexture_t*>(reinterpret_cast<uint8_t*>(clean) + clean->textureindex) + t;
        texture->flags = 0;
        texture->used = 0;
    }
    const auto* part = reinterpret_cast<const mstudiobodyparts_t*>(reinterpret_cast<const uint8_t*>(clean) + clean->bodypartindex);
    // The accessors are reached through a const pointer, but the memory belongs to the local copy
    // and may be written.
    auto* mesh = const_cast<mstudiomesh_t*>(part->pModel(0)->pMesh(0));
    // The model has a single mesh and its id is 0, so the reset below changes nothing. A fixture
    // with more meshes would have to reset the id of each one before the sum could match.
    EXPECT_EQ(mesh->meshid, 0);
    mesh->meshid = 0;
    // The sum runs over the whole file, not just the header, so a late change to any other field
    // would show here.
    EXPECT_EQ(ComputeModelChecksum(before.data(), int32_t(bytes.size())), stored);

    // The vertex file carries the same checksum.
    const std::string vvd = ReadOutput(PathOf(".vvd"));
    ASSERT_GE(vvd.size(), 64u);
    EXPECT_EQ(std::memcmp(vvd.data(), "IDSV", 4), 0);
    EXPECT_EQ(At<int32_t>(vvd, 4), 4);
    EXPECT_EQ(At<int32_t>(vvd, kVvdChecksum), stored);
}

TEST_F(WriterTest, ChecksumRuleTakesBit27) {
    // 2 * c + bit 27 of c + w, in unsigned 32-bit arithmetic.
    const uint32_t words[] = {0x08000000u, 0u, 0xffffffffu};
    uint32_t expected = 0;
    for (uint32_t w : words) expected = 2u * expected + ((expected >> 27) & 1u) + w;
    EXPECT_EQ(uint32_t(ComputeModelChecksum(words, sizeof(words))), expected);
    // The length counts bytes, so 8 covers the first two words. The expected value is a literal,
    // which checks the rule independently of the loop above.
    EXPECT_EQ(uint32_t(ComputeModelChecksum(words, 8)), 0x10000001u);
}

TEST_F(WriterTest, SectionsReadBackAsTheCompileStateHolds) {
    BuildModel();
    ASSERT_EQ(Write().status, 0);
    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    CStudioHdr model(words.data(), bytes.size());
    ASSERT_TRUE(model.IsValid());
    const studiohdr_t* h = model.GetRenderHdr();
    const CompileState& state = g_compileState;

    ASSERT_EQ(model.numbones(), 2);
    for (int i = 0; i < 2; ++i) {
        const mstudiobone_t* bone = model.pBone(i);
        ASSERT_NE(bone, nullptr);
        EXPECT_STREQ(bone->pszName(model.Span()), state.finalBones[i].name);
        EXPECT_EQ(bone->parent, state.finalBones[i].parent);
        EXPECT_EQ(bone->pos.z, state.finalBones[i].pos.z);
        EXPECT_STREQ(bone->pszSurfaceProp(model.Span()), "default");
        // poseToBone is the inverse of boneToPose. Its z translation is simply the negated one as
        // long as the pose has no rotation that mixes z with the other axes; a rotated bone in the
        // fixture would need a full inverse here.
        EXPECT_EQ(bone->poseToBone[2][3], -state.finalBones[i].boneToPose[2][3]);
        // -1 marks an axis slot without a controller; 0 would mean the first controller.
        for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(bone->bonecontroller[slot], -1);
    }
    // The linear table holds the bone data a second time, as one array per field. Its entries are
    // compared with the bone records, so the two copies cannot drift apart unnoticed.
    const mstudiolinearbone_t* linear = model.GetStudioHdr2()->pLinearBones();
    ASSERT_NE(linear, nullptr);
    ASSERT_EQ(linear->numbones, 2);
    EXPECT_EQ(*linear->pParent(1), 0);
    EXPECT_EQ(linear->pPos(1)->z, model.pBone(1)->pos.z);
    EXPECT_EQ(linear->pQuat(1)->x, model.pBone(1)->quat.x);
    EXPECT_EQ((*linear->pPoseToBone(1))[2][3], model.pBone(1)->poseToBone[2][3]);
    // "Arm" sorts before "root" when case is ignored.
    EXPECT_EQ(h->pBonetableSortedByName(0)[0], 1);
    EXPECT_EQ(h->pBonetableSortedByName(0)[1], 0);
    EXPECT_STREQ(h->pszSurfaceProp(model.Span()), "default");

    ASSERT_EQ(model.GetNumAttachments(), 1);
    EXPECT_STREQ(model.pAttachment(0)->pszName(model.Span()), "hand");
    EXPECT_EQ(model.pAttachment(0)->localbone, 1);
    ASSERT_EQ(model.numhitboxsets(), 1);
    const mstudiobbox_t* box = model.pHitboxSet(0)->pHitbox(0, model.Span());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->bone, 1);
    EXPECT_EQ(box->group, 2);
    EXPECT_EQ(box->boxwords[0], 0x11223344);
    EXPECT_EQ(box->bbmax.x, 1.0f);

    ASSERT_EQ(h->numlocalanim, 2);
    for (int a = 0; a < 2; ++a) {
        // localanimindex counts bytes from the header, so it is added to a byte pointer; the + a
        // outside the cast steps by descriptors.
        const auto* desc = reinterpret_cast<const mstudioanimdesc_t*>(reinterpret_cast<const uint8_t*>(h) + h->localanimindex) + a;
        const s_compiledanim_t& anim = state.animations[a];
        EXPECT_STREQ(desc->pszName(), anim.name);
        EXPECT_EQ(desc->numframes, anim.frameCount);
        EXPECT_EQ(desc->numbones, 2);
        // Block 0 means the frames lie in the model file itself, and animindex then counts from
        // the descriptor, as the next line uses it.
        EXPECT_EQ(desc->animblock, 0);
        const auto* frames = reinterpret_cast<const mstudioanimframebone_t*>(reinterpret_cast<const uint8_t*>(desc) + desc->animindex);
        for (int f = 0; f < anim.frameCount; ++f) {
            for (int b = 0; b < 2; ++b) {
                // Frames follow one another with both bones inside each, so bone 1 of frame 2 is
                // entry 2 * 2 + 1 = 5.
                EXPECT_EQ(frames[f * 2 + b].pos.y, anim.frames[size_t(f)][size_t(b)].pos.y);
                EXPECT_EQ(frames[f * 2 + b].rot.y, anim.frames[size_t(f)][size_t(b)].rot.y);
            }
        }
    }

    ASSERT_EQ(model.GetNumSeq(), 2);
    for (int s = 0; s < 2; ++s) {
        EXPECT_STREQ(model.pSeqLabel(s), state.sequences[s].name);
        const auto* seq = reinterpret_cast<const mstudioseqdesc_t*>(reinterpret_cast<const uint8_t*>(h) + h->localseqindex) + s;
        EXPECT_STREQ(seq->pszActivityName(), state.sequences[s].activityName);
        // baseptr leads from a descriptor back to the start of the file, so it is minus the
        // descriptor's own offset. A descriptor takes 212 bytes, which makes the second one's
        // value -(localseqindex + 212).
        EXPECT_EQ(seq->baseptr, -(h->localseqindex + s * 212));
        ASSERT_EQ(seq->numblends, 1);
        // Compared with the compile state instead of a fixed number, so the link between sequence
        // and animation is tested and not the order of the fixture.
        EXPECT_EQ(*seq->pAnimIndex(0), state.sequences[s].animations[0]);
        ASSERT_EQ(seq->numevents, 1);
        EXPECT_STREQ(seq->pEvent(0)->pszEventName(), "AE_STEP");
        EXPECT_STREQ(seq->pEvent(0)->pszOptions(), "left");
        EXPECT_EQ(seq->bbmax.z, 20.0f);
    }

    ASSERT_EQ(h->numbodyparts, 1);
    const auto* part = reinterpret_cast<const mstudiobodyparts_t*>(reinterpret_cast<const uint8_t*>(h) + h->bodypartindex);
    EXPECT_STREQ(part->pszName(), "body");
    ASSERT_EQ(part->nummodels, 1);
    const mstudiomodel_t* sub = part->pModel(0);
    EXPECT_STREQ(sub->pszName(), "box");
    EXPECT_EQ(sub->numvertices, 3);
    ASSERT_EQ(sub->nummeshes, 1);
    EXPECT_EQ(sub->pMesh(0)->numvertices, 3);
    EXPECT_EQ(sub->pMesh(0)->numLODVertexes[0], 3);
    EXPECT_EQ(sub->pMesh(0)->material, 0);

    ASSERT_EQ(h->numtextures, 1);
    const auto* texture = reinterpret_cast<const mstudiotexture_t*>(reinterpret_cast<const uint8_t*>(h) + h->textureindex);
    EXPECT_STREQ(texture->pszName(), "crate_skin");
    ASSERT_EQ(h->numcdtextures, 1);
    // Two steps: the table entry is itself an offset from the start of the file, and the directory
    // string lies there.
    EXPECT_STREQ(reinterpret_cast<const char*>(h) + *h->pCdtextureIndex(0), "models/test/");
    ASSERT_EQ(h->numskinfamilies, 1);
    EXPECT_EQ(h->pSkinref(0)[0], 0);

    const std::string keyValues = h->KeyValueText();
    EXPECT_EQ(keyValues, "mdlkeyvalue\n{\nprop_data { \"base\" \"Metal.Small\" }\nqc_path {\n\"value\" \"box.qc\" }\n}\n");
    // The stored size includes the terminating zero, hence one more than the length of the text.
    EXPECT_EQ(size_t(h->keyvaluesize), keyValues.size() + 1);
    EXPECT_STREQ(model.GetStudioHdr2()->pszName(), "test/box.mdl");

    const std::string vvd = ReadOutput(PathOf(".vvd"));
    ASSERT_EQ(At<int32_t>(vvd, kVvdLodVertexes), 3);
    // Both values are offsets from the start of the vertex file. If the file were too short to
    // hold them they would read as zero, and the vertex checks below would fail.
    const size_t vertexData = size_t(At<int32_t>(vvd, kVvdVertexData));
    const size_t tangentData = size_t(At<int32_t>(vvd, kVvdTangentData));
    for (size_t v = 0; v < 3; ++v) {
        const size_t vertex = vertexData + v * kVertexSize;
        // The + 4 selects y. The three vertices have y = 0, 2 and 4, so a vertex out of order or a
        // wrong stride shows.
        EXPECT_EQ(At<float>(vvd, vertex + kVertexPosition + 4), float(v * 2));
        // The last vertex hangs on bone 1 and the other two on bone 0.
        EXPECT_EQ(At<uint8_t>(vvd, vertex + kVertexBone0), v == 2 ? 1 : 0);
        EXPECT_EQ(At<float>(vvd, vertex + kVertexTexCoord), 0.25f * float(v));
        // A tangent is four floats, 16 bytes, and the fourth one starts at byte 12.
        EXPECT_EQ(At<float>(vvd, tangentData + v * 16 + 12), 1.0f);
    }
    // The tangents come last: three of them end exactly at the end of the file, with nothing after
    // them.
    EXPECT_EQ(tangentData + 3 * 16, vvd.size());
}

TEST_F(WriterTest, LongNameIsCutInTheHeaderButWholeInTheStringTable) {
    BuildModel();
    // Longer than the header's name field but short enough for internalName; if snprintf cut it
    // there, the comparison with the whole name below would fail.
    const std::string longName(70, 'n');
    std::snprintf(g_compileState.internalName, sizeof(g_compileState.internalName), "%s", longName.c_str());
    ASSERT_EQ(Write().status, 0);
    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    const studiohdr_t* h = Header(words);
    // Building the string from the char array stops at the first zero byte, so this also shows
    // that the cut name is terminated after 62 characters.
    EXPECT_EQ(std::string(h->name), longName.substr(0, 62));
    EXPECT_EQ(std::string(h->pStudioHdr2()->pszName()), longName);
}

TEST_F(WriterTest, ReportLinesAndQuiet) {
    BuildModel();
    WriterRun run = Write();
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("writing " + MdlPath() + ":\n"), std::string::npos);
    EXPECT_NE(run.console.find("bones      "), std::string::npos);
    // The frame count is the sum over both animations.
    EXPECT_NE(run.console.find(" bytes (2 anims) (5 frames) [0:00]\n"), std::string::npos);
    EXPECT_NE(run.console.find(" bytes (2 seq) \n"), std::string::npos);
    EXPECT_NE(run.console.find("total      "), std::string::npos);
    // BuildModel() leaves the animations inside the model file, so no block line is expected.
    EXPECT_EQ(run.console.find("blocks"), std::string::npos);

    // Quiet drops the per-section report and the total, but the line with hdr@ is still printed.
    // The second run writes over the files of the first.
    g_options.quiet = true;
    run = Write();
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.console.find("writing"), std::string::npos);
    EXPECT_EQ(run.console.find("bones "), std::string::npos);
    EXPECT_EQ(run.console.find("total"), std::string::npos);
    EXPECT_NE(run.console.find("hdr@"), std::string::npos);
}

TEST_F(WriterTest, VerifyWritesNothing) {
    BuildModel();
    // With a block size set, a normal run would also write an .ani file, so this covers that
    // output too.
    g_compileState.animBlockSize = 4096;
    g_options.verify = true;
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    // Not even the output directory may be created.
    EXPECT_FALSE(Exists(m_dir + "game/models"));
}

TEST_F(WriterTest, AnimationBlocksGoToTheAniFile) {
    BuildModel();
    g_compileState.animBlockSize = 64;  // each animation outgrows a block
    std::snprintf(g_compileState.internalName, sizeof(g_compileState.internalName), "other/inner.mdl");
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("writing models/other/inner.ani:\n"), std::string::npos);
    // Three blocks for two animations: entry 0 is a placeholder, and each animation gets a block
    // of its own because neither fits together with the other in 64 bytes.
    EXPECT_NE(run.console.find("blocks\t         3\n"), std::string::npos);

    // Written under the model name, named after the internal name.
    const std::string ani = ReadOutput(PathOf(".ani"));
    // The .ani file starts with a header of 408 bytes, which must be complete before it is read in
    // place.
    ASSERT_GE(ani.size(), 408u);
    std::vector<uint32_t> aniWords = AlignedCopy(ani);
    EXPECT_EQ(std::memcmp(ani.data(), "IDAG", 4), 0);
    EXPECT_EQ(Header(aniWords)->version, 49);
    EXPECT_EQ(size_t(Header(aniWords)->length), ani.size());

    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    const studiohdr_t* h = Header(words);
    EXPECT_STREQ(h->pszAnimBlockName(), "models/other/inner.ani");
    ASSERT_EQ(h->numanimblocks, 3);
    const auto* blocks = reinterpret_cast<const mstudioanimblock_t*>(reinterpret_cast<const uint8_t*>(h) + h->animblockindex);
    // The placeholder entry has no data. The first real block follows directly after the 408-byte
    // header.
    EXPECT_EQ(blocks[0].datastart, 0);
    EXPECT_EQ(blocks[1].datastart, 408);
    // The second animation's frames, read back from its block.
    const auto* desc = reinterpret_cast<const mstudioanimdesc_t*>(reinterpret_cast<const uint8_t*>(h) + h->localanimindex) + 1;
    ASSERT_EQ(desc->animblock, 2);
    // Checked before the frames are read, since the block's bounds come from the .mdl file while
    // the data lies in the .ani file.
    ASSERT_LE(size_t(blocks[2].dataend), ani.size());
    // For frames in a block, animindex counts from the start of that block, so the address is the
    // .ani start plus datastart plus animindex. For block 0 it counts from the descriptor instead.
    const auto* frames = reinterpret_cast<const mstudioanimframebone_t*>(
        reinterpret_cast<const uint8_t*>(aniWords.data()) + blocks[2].datastart + desc->animindex);
    // Entry 2 * 2 + 1 is frame 2, bone 1.
    EXPECT_EQ(frames[2 * 2 + 1].pos.y, 2.0f);
    EXPECT_EQ(frames[2 * 2 + 1].pos.x, 1.0f);
}

TEST_F(WriterTest, ModelWithoutBodyPartsWritesNoVertexFile) {
    BuildModel();
    // With no body parts there are no vertices to store. The model file must still be written.
    g_compileState.bodyParts.Clear();
    ASSERT_EQ(Write().status, 0);
    EXPECT_TRUE(Exists(MdlPath()));
    EXPECT_FALSE(Exists(PathOf(".vvd")));
}

TEST_F(WriterTest, SameInputGivesIdenticalFiles) {
    BuildModel();
    g_options.quiet = true;
    ASSERT_EQ(Write().status, 0);
    // The first results are kept in strings because the second run writes to the same paths. That
    // run also finds an earlier model on disk, which must not change the output when the sequence
    // order is the same.
    const std::string first = ReadOutput(MdlPath());
    const std::string firstVvd = ReadOutput(PathOf(".vvd"));
    ASSERT_EQ(Write().status, 0);
    EXPECT_EQ(ReadOutput(MdlPath()), first);
    EXPECT_EQ(ReadOutput(PathOf(".vvd")), firstVvd);
}

TEST_F(WriterTest, OutputNamesStayInsideTheModelsTree) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Two dots are refused only where they form a whole path part: a..b passes, a/../../box does
    // not. Backslashes count as separators just like slashes, and a leading separator or a drive
    // letter is refused because it leaves the models tree.
    const Case cases[] = {
        {"props/box.mdl", true},  {"box.mdl", true},        {"a..b/c.mdl", true},
        {"/etc/box.mdl", false},  {"\\share\\box", false},  {"C:/box.mdl", false},
        {"../box.mdl", false},    {"a/../../box", false},   {"a\\..\\b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeModelRelativeName(c.name), c.safe) << c.name;

    BuildModel();
    std::snprintf(g_compileState.modelName, sizeof(g_compileState.modelName), "../escape.mdl");
    const WriterRun run = Write();
    // A refused name ends the run with the error status and the message quotes the name.
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.console.find("$modelname \"../escape.mdl\""), std::string::npos);
    // Models go to game/models, so ../escape.mdl would have ended up one level higher, at this
    // path.
    EXPECT_FALSE(Exists(m_dir + "game/escape.mdl"));
}

TEST_F(WriterTest, BoneControllersTakeTheirAxisSlot) {
    BuildModel();
    // The axis bits select the slot: 1 goes to slot 0 and 4 to slot 2. Two controllers share an
    // axis here to fix which one a bone refers to.
    for (int type : {1, 4, 4}) {
        s_bonecontroller_t& controller = g_compileState.boneControllers.Append();
        controller.bone = 1;
        controller.type = type | 0x40000;  // flag bits above the axis mask
    }
    ASSERT_EQ(Write().status, 0);
    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    const studiohdr_t* h = Header(words);
    const mstudiobone_t* arm = h->pBone(1);
    // A slot holds the index of a controller. Controllers 0, 1 and 2 have the types 1, 4 and 4, so
    // slot 0 gets 0, and slot 2 gets 1 and then 2.
    EXPECT_EQ(arm->bonecontroller[0], 0);
    EXPECT_EQ(arm->bonecontroller[2], 2);  // the later controller of the same axis wins
    EXPECT_EQ(arm->bonecontroller[1], -1);
    ASSERT_EQ(h->numbonecontrollers, 3);
    // The record keeps the full type with its flag bits; the mask is applied just to choose the
    // slot.
    EXPECT_EQ(h->pBonecontroller(2)->type, 4 | 0x40000);

    // 3 has two axis bits set and so names no single slot. The writer has to stop with an error
    // instead of picking one.
    g_compileState.boneControllers[2].type = 3;
    const WriterRun run = Write();
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.console.find("unknown g_bonecontroller type\n"), std::string::npos);
}

TEST_F(WriterTest, BoneQuaternionFollowsTheAlignmentHemisphere) {
    BuildModel();
    // A zero rotation converts to the quaternion (0, 0, 0, 1). The alignment quaternion below is
    // the same rotation with the opposite sign, so their dot product is -1 and the writer has to
    // negate the bone's quaternion.
    g_compileState.finalBones[0].rot = RadianEuler(0, 0, 0);
    g_compileState.finalBones[0].limitQuat = Quaternion(0, 0, 0, -1);
    ASSERT_EQ(Write().status, 0);
    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    EXPECT_EQ(Header(words)->pBone(0)->quat.w, -1.0f);
    // Bone 1 keeps its alignment from the fixture and must not be flipped along with bone 0.
    EXPECT_EQ(Header(words)->pBone(1)->quat.w > 0, true);
}

TEST_F(WriterTest, TransitionGraphReadsBack) {
    BuildModel();
    g_compileState.transitionNodeCount = 2;
    // The table holds one entry for each pair of nodes, so its size must be the node count
    // squared: 2 * 2 = 4.
    g_compileState.transitions = {0, 2, 1, 0};
    g_compileState.transitionNodeNames = {"stand", ""};
    ASSERT_EQ(Write().status, 0);
    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    ASSERT_NE(ValidateStudioHeader(words.data(), bytes.size()), nullptr);
    const studiohdr_t* h = Header(words);
    ASSERT_EQ(h->numlocalnodes, 2);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(h) + h->localnodeindex;
    // The table is stored as bytes; copying them into ints gives a direct comparison and readable
    // numbers on failure.
    EXPECT_EQ(std::vector<int>(table, table + 4), (std::vector<int>{0, 2, 1, 0}));
    EXPECT_STREQ(reinterpret_cast<const char*>(h) + *h->pLocalNodeNameIndex(0), "stand");
    // A node without a name still gets a valid offset to an empty string.
    EXPECT_STREQ(reinterpret_cast<const char*>(h) + *h->pLocalNodeNameIndex(1), "");
}

TEST_F(WriterTest, ClothOffsetCountsFromItsOwnField) {
    BuildModel();
    ASSERT_EQ(Write().status, 0);
    {
        // Without cloth the offset is plain 0, which cannot be mistaken for a real position
        // because a real one is greater than zero.
        const std::string bytes = ReadOutput(MdlPath());
        std::vector<uint32_t> words = AlignedCopy(bytes);
        EXPECT_EQ(Header(words)->pStudioHdr2()->clothoffset, 0);
    }
    CAuthPhysFx cloth;
    cloth.GetOrAddNode("tip").position[2] = 4.0f;
    cloth.GetOrAddNode("base");
    // The writer gets a plain pointer to this local object, which therefore has to stay alive
    // until Write() returns.
    g_modelWriterInputs.cloth = &cloth;
    const WriterRun run = Write();
    // Cleared before the assertion, because a failing ASSERT leaves the function at once and the
    // global would keep pointing at a destroyed object.
    g_modelWriterInputs.cloth = nullptr;
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("cloth      "), std::string::npos);
    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    ASSERT_NE(ValidateStudioHeader(words.data(), bytes.size()), nullptr);
    const studiohdr_t* h = Header(words);
    // The second header starts at 408 and clothoffset lies 32 bytes into it, so the field is at
    // 440.
    const int32_t field = 408 + 32;
    // The stored value is a distance from the field, not from the start of the file or of the
    // second header.
    const int32_t clothAt = field + h->pStudioHdr2()->clothoffset;
    EXPECT_GT(h->pStudioHdr2()->clothoffset, 0);
    // The alignment applies to the position in the file, not to the stored offset: 440 is no
    // multiple of 16, so the offset is none either.
    EXPECT_EQ(clothAt % 16, 0);
    EXPECT_LT(clothAt, h->length);
    EXPECT_EQ(size_t(h->length), bytes.size());
}

TEST_F(WriterTest, ProceduralAndConstraintBonesPointAtTheirData) {
    BuildModel();
    {
        // Without procedural data the empty sections sit at the cursor.
        ASSERT_EQ(Write().status, 0);
        const std::string bytes = ReadOutput(MdlPath());
        std::vector<uint32_t> words = AlignedCopy(bytes);
        const studiohdr_t* h = Header(words);
        EXPECT_EQ(h->numbonecontrollers, 0);
        // Two bone records of 216 bytes end where the controllers would begin. With no controllers
        // nothing is written there, so the attachments start at the same offset.
        EXPECT_EQ(h->bonecontrollerindex, h->boneindex + 2 * 216);
        EXPECT_EQ(h->localattachmentindex, h->bonecontrollerindex);
        EXPECT_EQ(h->pBone(0)->proctype, 0);
        EXPECT_EQ(h->pBone(0)->procindex, 0);
    }
    // Bone 1 gets the jiggle data and bone 0 the constraint, so the two procedure types can be
    // told apart by bone.
    s_jigglebone_t& jiggle = g_compileState.jiggleBones.Append();
    jiggle.bone = 1;
    jiggle.flags = JIGGLE_IS_FLEXIBLE;
    jiggle.length = 7.5f;
    jiggle.baseForwardFriction = 0.25f;
    auto point = std::make_unique<CPointConstraint>();
    point->slave.bone = 0;
    std::snprintf(point->slave.boneName, sizeof(point->slave.boneName), "root");
    // Target 0 keeps its defaults. Values are set on target 1, so reading it back also tests the
    // step from one target record to the next.
    point->targets.resize(2);
    point->targets[1].bone = 1;
    point->targets[1].weight = 0.5f;
    g_compileState.constraintBones.Append(std::move(point));
    // An object of the plain base class matches none of the constraint types the writer knows. It
    // is skipped with a message, the run still succeeds, and the valid constraint before it is
    // written as usual.
    auto unknown = std::make_unique<CConstraintBoneBase>();
    std::snprintf(unknown->slave.boneName, sizeof(unknown->slave.boneName), "odd");
    g_compileState.constraintBones.Append(std::move(unknown));

    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("Ignoring Constraint Bone: odd\n"), std::string::npos);
    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    const studiohdr_t* h = Header(words);
    const mstudiobone_t* arm = h->pBone(1);
    // Fatal, because the type decides which record pProcedure() is cast to; with another type the
    // fields below would be read from the wrong struct.
    ASSERT_EQ(arm->proctype, 5);
    const auto* jiggleRecord = static_cast<const mstudiojigglebone_t*>(arm->pProcedure());
    EXPECT_EQ(jiggleRecord->flags, int32_t(JIGGLE_IS_FLEXIBLE));
    EXPECT_EQ(jiggleRecord->length, 7.5f);
    EXPECT_EQ(jiggleRecord->baseForwardFriction, 0.25f);
    const mstudiobone_t* root = h->pBone(0);
    // 8 is the type for a point constraint, where the jiggle bone has 5.
    ASSERT_EQ(root->proctype, 8);
    const auto* constraint = static_cast<const mstudioconstraint_t*>(root->pProcedure());
    EXPECT_EQ(constraint->m_nTargetIndex, 40);
    ASSERT_EQ(constraint->m_nTargetCount, 2);
    EXPECT_EQ(constraint->pTarget(1)->m_nBone, 1);
    EXPECT_EQ(constraint->pTarget(1)->m_flWeight, 0.5f);
}

TEST_F(WriterTest, ProceduralBonesAreWrittenWholeAndSwappedInTheBigEndianCopy) {
    BuildModel();
    s_aimatbone_t& aim = g_compileState.aimAtBones.Append();
    aim.bone = 0;
    aim.parent = 1;
    aim.aimBone = 1;
    // The nine components are all different, so exchanged vectors or components show on reading
    // back.
    aim.aimVector = Vector(1, 2, 3);
    aim.upVector = Vector(4, 5, 6);
    aim.basePos = Vector(7, 8, 9);
    s_axisinterpbone_t& axis = g_compileState.axisInterpBones.Append();
    axis.bone = 1;
    axis.control = 0;
    axis.axis = 2;
    for (int k = 0; k < 6; ++k) {
        // The six positions and quaternions differ by their index k, which makes a shifted entry
        // visible.
        axis.pos[k] = Vector(float(k), 10.0f + k, 20.0f + k);
        axis.quat[k] = Quaternion(0.1f * k, 0.2f, 0.3f, 0.5f);
    }
    ASSERT_EQ(Write().status, 0);
    std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    const studiohdr_t* h = Header(words);
    ASSERT_EQ(h->pBone(0)->proctype, STUDIO_PROC_AIMATBONE);
    const auto* aimRecord = static_cast<const mstudioaimatbone_t*>(h->pBone(0)->pProcedure());
    EXPECT_EQ(aimRecord->parent, 1);
    EXPECT_EQ(aimRecord->aim, 1);
    EXPECT_EQ(aimRecord->aimvector, Vector(1, 2, 3));
    EXPECT_EQ(aimRecord->upvector, Vector(4, 5, 6));
    EXPECT_EQ(aimRecord->basepos, Vector(7, 8, 9));
    ASSERT_EQ(h->pBone(1)->proctype, STUDIO_PROC_AXISINTERP);
    const auto* axisRecord = static_cast<const mstudioaxisinterpbone_t*>(h->pBone(1)->pProcedure());
    EXPECT_EQ(axisRecord->control, 0);
    EXPECT_EQ(axisRecord->axis, 2);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(axisRecord->pos[k], axis.pos[k]) << k;
        for (int c = 0; c < 4; ++c) EXPECT_EQ(axisRecord->quat[k][c], axis.quat[k][c]) << k;
    }

    // The big-endian copy: every float of the records swapped.
    auto swappedWord = [](const std::string& image, size_t at) {
        uint32_t v;
        std::memcpy(&v, image.data() + at, 4);
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    };
    // The output buffer has spare room beyond the input size. The swap itself must not change the
    // length, as offsets stay the same in both files.
    std::string big(bytes.size() + 4096, '\0');
    const int size = SwapModelFile(big.data(), int(big.size()), bytes.data(), int(bytes.size()));
    ASSERT_EQ(size, int(bytes.size()));
    const size_t aimAt = size_t(reinterpret_cast<const uint8_t*>(aimRecord) - reinterpret_cast<const uint8_t*>(h));
    // The loop treats the record as a run of 4-byte words, ints and floats alike, so a field left
    // out of the swap shows up. A field of another width would need its own check.
    for (size_t field = 0; field < sizeof(mstudioaimatbone_t); field += 4)
        EXPECT_EQ(swappedWord(big, aimAt + field), *reinterpret_cast<const uint32_t*>(bytes.data() + aimAt + field));
    const size_t axisAt = size_t(reinterpret_cast<const uint8_t*>(axisRecord) - reinterpret_cast<const uint8_t*>(h));
    for (size_t field = 0; field < sizeof(mstudioaxisinterpbone_t); field += 4)
        EXPECT_EQ(swappedWord(big, axisAt + field), *reinterpret_cast<const uint32_t*>(bytes.data() + axisAt + field));

    // A quaternion-interpolation bone carries its triggers.
    g_compileState.aimAtBones.Clear();
    g_compileState.axisInterpBones.Clear();
    s_quatinterpbone_t& quat = g_compileState.quatInterpBones.Append();
    quat.bone = 1;
    quat.control = 0;
    for (int t = 0; t < 2; ++t) {
        // The reference may become invalid when the next trigger is added, so each trigger is
        // filled completely within its own pass.
        s_quatinterptrigger_t& trigger = quat.triggers.emplace_back();
        // The file stores the inverse: 0.5 becomes 2 and 0.25 becomes 4. Powers of two keep the
        // division exact, so no tolerance is needed.
        trigger.tolerance = t ? 0.25f : 0.5f;
        trigger.trigger = Quaternion(0.5f, 0.5f, 0.5f, 0.5f * t);
        trigger.pos = Vector(1.0f + t, 2, 3);
        trigger.quat = Quaternion(0, 0, 0.6f, 0.8f);
    }
    ASSERT_EQ(Write().status, 0);
    bytes = ReadOutput(MdlPath());
    // Replaces the image that aimRecord and axisRecord point into; they must not be used from here
    // on, and h is taken again.
    words = AlignedCopy(bytes);
    h = Header(words);
    ASSERT_EQ(h->pBone(1)->proctype, STUDIO_PROC_QUATINTERP);
    const auto* quatRecord = static_cast<const mstudioquatinterpbone_t*>(h->pBone(1)->pProcedure());
    EXPECT_EQ(quatRecord->control, 0);
    ASSERT_EQ(quatRecord->numtriggers, 2);
    for (int t = 0; t < 2; ++t) {
        const mstudioquatinterpinfo_t* trigger = quatRecord->pTrigger(t);
        EXPECT_EQ(trigger->inv_tolerance, t ? 4.0f : 2.0f);
        EXPECT_EQ(trigger->trigger[3], 0.5f * t);
        EXPECT_EQ(trigger->pos, Vector(1.0f + t, 2, 3));
        EXPECT_EQ(trigger->quat[2], 0.6f);
    }
    // Sized anew for the new file and filled with zeros, so that nothing from the first swap can
    // pass as a result of this one.
    big.assign(bytes.size() + 4096, '\0');
    ASSERT_EQ(SwapModelFile(big.data(), int(big.size()), bytes.data(), int(bytes.size())), int(bytes.size()));
    const size_t triggersAt = size_t(reinterpret_cast<const uint8_t*>(quatRecord->pTrigger(0)) -
                                     reinterpret_cast<const uint8_t*>(h));
    // The two triggers lie one behind the other, so a single loop from the first one covers both.
    for (size_t field = 0; field < 2 * sizeof(mstudioquatinterpinfo_t); field += 4)
        EXPECT_EQ(swappedWord(big, triggersAt + field),
                  *reinterpret_cast<const uint32_t*>(bytes.data() + triggersAt + field));
}
