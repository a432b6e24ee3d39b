// Animations and the animation-block table. Frames are stored uncompressed,
// one parent-space position and Euler rotation per final bone per frame; with
// $animblocksize they go to the .ani file in blocks of at most that size
// (an animation larger than a block gets a block of its own).
#include "compiler/output/modelsections.h"
#include "compiler/output/records/sections.h"
#include "compiler/state/compilestate.h"

#include <algorithm>

namespace {

// Groups consecutive animations into blocks of the .ani. At most one block is open at a time, and
// it enters `blocks` only on Close, so until then its number is blocks.size(). With a limit of
// 1000, animations of 600 and 300 bytes share a block (900), while a following one of 200 would
// make 1100, so it closes that block and starts the next.
struct BlockWriter {
    ModelBuffer* ani;
    int32_t limit;
    std::vector<mstudioanimblock_t> blocks;
    int32_t currentStart = 0;
    bool open = false;

    // Returns the block number that takes `bytes` and the data position in
    // the .ani relative to that block's start.
    int Place(int64_t bytes, int32_t* offsetInBlock) {
        // The cursor test keeps an empty block open, so an animation larger than the limit still
        // gets a place. With a limit of 0, a block that already holds data is closed first, which
        // puts each animation with frame data in a block of its own. The sum is taken in 64 bits
        // so that a huge animation cannot wrap it.
        if (open && int64_t(ani->Cursor()) - currentStart + bytes > limit && ani->Cursor() > currentStart) Close();
        if (!open) {
            currentStart = ani->Cursor();
            open = true;
        }
        *offsetInBlock = ani->Cursor() - currentStart;
        return int(blocks.size());
    }
    // Does nothing when no block is open, so the final call is valid even without animations. The
    // end is the current cursor, so alignment padding after an animation counts as part of its
    // block.
    void Close() {
        if (!open) return;
        mstudioanimblock_t block{};
        block.datastart = currentStart;
        block.dataend = ani->Cursor();
        blocks.push_back(block);
        open = false;
    }
};

// The animation's IK rules (those of "ikfixup" only served the compile):
// the rule records in a row, then each rule's errors in rule order.
void WriteIkRules(ModelWriteContext& context, const s_compiledanim_t& anim, int32_t record, mstudioanimdesc_t* desc) {
    ModelBuffer& mdl = context.mdl;
    std::vector<const s_ikrule_t*> written;
    for (const s_ikrule_t& rule : anim.ikRules)
        if (!rule.fixupOnly) written.push_back(&rule);
    const int count = int(written.size());
    desc->numikrules = count;
    int32_t rules;
    auto* out = mdl.AppendRecords<mstudioikrule_t>(count, &rules);
    desc->ikruleindex = count ? rules - record : 0;
    for (int r = 0; r < count; ++r) {
        const s_ikrule_t& rule = *written[size_t(r)];
        mstudioikrule_t& dest = out[r];
        // A rule's error offset is measured from the rule's own record, whereas ikruleindex is
        // measured from the animation's.
        const int32_t ruleRecord = rules + r * int32_t(sizeof(mstudioikrule_t));
        dest.index = rule.chain;
        dest.type = rule.type;
        dest.slot = rule.slot;
        dest.bone = rule.bone;
        dest.height = rule.height;
        dest.radius = rule.radius;
        dest.floor = rule.floor;
        dest.pos = rule.pos;
        dest.q = rule.q;
        dest.start = rule.start;
        dest.peak = rule.peak;
        dest.tail = rule.tail;
        dest.end = rule.end;
        dest.contact = rule.contact;
        context.AddName(ruleRecord, &dest.szattachmentindex, rule.attachmentName);
        // Errors are stored as position and rotation pairs, so the shorter list sets the count: 10
        // positions and 8 rotations give 8 records.
        const int errors = int(std::min(rule.errorPos.size(), rule.errorQ.size()));
        int32_t errorRecords;
        auto* error = mdl.AppendRecords<mstudioikerror_t>(errors, &errorRecords);
        dest.numerrors = errors;
        dest.errorindex = errors ? errorRecords - ruleRecord : 0;
        for (int e = 0; e < errors; ++e) {
            error[e].pos = rule.errorPos[size_t(e)];
            error[e].q = rule.errorQ[size_t(e)];
        }
    }
    mdl.Align(4);
}

}  // namespace

// Appends all animation descriptions first, so that they form one array indexed by animation
// number, and then the data of one animation after another. Offsets that stay within the .mdl are
// relative to the description that holds them.
void WriteAnimationSections(ModelWriteContext& context) {
    ModelBuffer& mdl = context.mdl;
    CompileState& state = g_compileState;
    const int animCount = state.animations.Count();
    const int boneCount = state.finalBones.Count();

    studiohdr_t* header = context.Header();
    header->numlocalanim = animCount;
    header->localanimindex = mdl.Cursor();
    int32_t descs;
    mdl.AppendRecords<mstudioanimdesc_t>(animCount, &descs);

    BlockWriter blocks{context.ani, state.animBlockSize > 0 ? state.animBlockSize : 0, {}, 0, false};
    // Because of this entry Place numbers the real blocks from 1, and number 0 stays free to mean
    // frames kept in the .mdl.
    if (context.ani) blocks.blocks.push_back(mstudioanimblock_t{});  // block 0: the .mdl itself

    for (int a = 0; a < animCount; ++a) {
        const s_compiledanim_t& anim = state.animations[a];
        const int32_t record = descs + a * int32_t(sizeof(mstudioanimdesc_t));
        mstudioanimdesc_t* desc = mdl.As<mstudioanimdesc_t>(record);
        context.AddName(record, &desc->sznameindex, anim.name);
        desc->fps = anim.fps;
        desc->flags = anim.animFlags;
        desc->numframes = anim.frameCount;
        desc->numbones = boneCount;

        const int moves = anim.movementKeyCount < 0 ? 0 : std::min(anim.movementKeyCount, MAXSTUDIOMOVEKEYS);
        desc->nummovements = moves;
        int32_t movements;
        auto* movement = mdl.AppendRecords<mstudiomovement_t>(moves, &movements);
        desc->movementindex = moves ? movements - record : 0;
        for (int m = 0; m < moves; ++m) {
            const s_linearmove_t& key = anim.movementKeys[m];
            movement[m].endframe = key.endFrame;
            movement[m].motionflags = key.flags;
            movement[m].v0 = key.startSpeed;
            movement[m].v1 = key.endSpeed;
            movement[m].vector = key.direction;
            movement[m].position = key.position;
            movement[m].angles = key.angles;
        }

        WriteIkRules(context, anim, record, desc);

        const int frames = anim.frameCount < 0 ? 0 : anim.frameCount;
        const int64_t bytes = int64_t(frames) * boneCount * int64_t(sizeof(mstudioanimframebone_t));
        ModelBuffer& target = context.ani ? *context.ani : mdl;
        int32_t offsetInBlock = 0;
        // Place takes the cursor as the position of the coming data, so it has to run before the
        // frames are appended.
        if (context.ani) desc->animblock = blocks.Place(bytes, &offsetInBlock);
        int32_t data;
        auto* out = target.AppendRecords<mstudioanimframebone_t>(int64_t(frames) * boneCount, &data);
        // In the .ani the offset counts from the start of the block, in the .mdl from the
        // description: a description at 1000 with frames at 5000 stores 4000.
        desc->animindex = context.ani ? offsetInBlock : data - record;
        for (int f = 0; f < frames; ++f) {
            const std::vector<s_bone_t>* pose = size_t(f) < anim.frames.size() ? &anim.frames[size_t(f)] : nullptr;
            for (int b = 0; b < boneCount; ++b) {
                // Frames are rows of boneCount entries: with 50 bones, bone 3 of frame 2 is entry
                // 103.
                mstudioanimframebone_t& bone = out[int64_t(f) * boneCount + b];
                if (pose && size_t(b) < pose->size()) {
                    bone.pos = (*pose)[size_t(b)].pos;
                    bone.rot = (*pose)[size_t(b)].rot;
                } else {
                    // A frame without this bone keeps the bind pose.
                    bone.pos = state.finalBones[b].pos;
                    bone.rot = state.finalBones[b].rot;
                }
            }
        }
        target.Align(4);
    }

    if (context.ani) {
        // No later animation closes the last block, so without this call it would be missing from
        // the table.
        blocks.Close();
        header->numanimblocks = int32_t(blocks.blocks.size());
        header->animblockindex = mdl.AppendBytes(blocks.blocks.data(),
                                                 int64_t(blocks.blocks.size()) * int64_t(sizeof(mstudioanimblock_t)));
        context.animBlockCount = header->numanimblocks;
    }
    mdl.Align(4);
}
