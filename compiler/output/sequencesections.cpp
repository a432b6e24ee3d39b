// The sequence section: one 212-byte record per sequence in the order kept
// from the existing model, then each sequence's events and blend table.
#include "compiler/output/modelsections.h"
#include "compiler/output/narrow.h"
#include "compiler/output/records/sections.h"
#include "platform/base/logging.h"

#include <cstring>
#include <vector>

// Appends all the sequence records first, then goes through them in written order, adding each
// one's events, blend table and autolayers behind them and storing the offsets in its record.
// Offsets in a sequence record count from that record, while those in the header are buffer
// positions. The header and record pointers are used after further appends, so this function
// depends on the buffer keeping its storage in place as it grows.
void WriteSequenceSections(ModelWriteContext& context) {
    ModelBuffer& mdl = context.mdl;
    const CompileState& state = g_compileState;
    const int count = state.sequences.Count();
    // The loops below index the order by the sequence count, so an order of any other length is
    // replaced by the identity. Three sequences then get 0, 1, 2 and nothing is remapped.
    if (context.sequenceOrder.size() != size_t(count)) {
        context.sequenceOrder.resize(size_t(count));
        for (int i = 0; i < count; ++i) context.sequenceOrder[size_t(i)] = i;
    }

    // inverse[sequence] is the index the sequence is written at.
    std::vector<int> inverse(size_t(count), -1);
    // With the order {2, 0, 1} the inverse becomes {1, 2, 0}. A sequence that no entry names keeps
    // -1, and one named twice keeps the later index.
    for (int i = 0; i < count; ++i) {
        const int sequence = context.sequenceOrder[size_t(i)];
        if (sequence >= 0 && sequence < count) inverse[size_t(sequence)] = i;
    }

    studiohdr_t* header = context.Header();
    header->numlocalseq = count;
    header->localseqindex = mdl.Cursor();
    int32_t records;
    // The records must form one unbroken array, so they are all appended before any
    // variable-length data; record i is then found at records + i * sizeof.
    mdl.AppendRecords<mstudioseqdesc_t>(count, &records);

    for (int index = 0; index < count; ++index) {
        const int sequence = context.sequenceOrder[size_t(index)];
        const s_seqrecord_t& source = state.sequences[sequence];
        if (sequence != index) {
            Msg("   Remapping sequence %i to index %i (%s) to retain existing order.\n", sequence, index,
                source.name);
        }
        const int32_t record = records + index * int32_t(sizeof(mstudioseqdesc_t));
        mstudioseqdesc_t* out = mdl.As<mstudioseqdesc_t>(record);
        // The negated position leads from the record back to the start of the buffer: a record at
        // 1000 stores -1000.
        out->baseptr = -record;
        context.AddName(record, &out->szlabelindex, source.name);
        context.AddName(record, &out->szactivitynameindex, source.activityName);
        out->flags = source.flags;
        out->actweight = source.activityWeight;
        out->bbmin = source.bmin;
        out->bbmax = source.bmax;
        for (int k = 0; k < 2; ++k) {
            out->groupsize[k] = source.groupSize[k];
            out->paramindex[k] = source.paramIndex[k];
            out->paramstart[k] = source.paramStart[k];
            out->paramend[k] = source.paramEnd[k];
        }
        out->fadeintime = source.fadeInTime;
        out->fadeouttime = source.fadeOutTime;
        out->localentrynode = source.entryNode;
        out->localexitnode = source.exitNode;
        out->nodeflags = source.nodeFlags;
        out->fps = source.fps;

        const int events = int(source.events.size());
        int32_t eventRecords;
        auto* event = mdl.AppendRecords<mstudioevent_t>(events, &eventRecords);
        out->numevents = events;
        // Relative to the record, not the buffer: events at 5000 for a record at 1200 are stored
        // as 3800.
        out->eventindex = eventRecords - record;
        for (int e = 0; e < events; ++e) {
            const s_event_t& sourceEvent = source.events[size_t(e)];
            const int32_t eventRecord = eventRecords + e * int32_t(sizeof(mstudioevent_t));
            event[e].frame = sourceEvent.frame;
            event[e].event = sourceEvent.event;
            // Event strings take the event's own record as their base, not the sequence's.
            context.AddName(eventRecord, &event[e].szeventindex, sourceEvent.eventName);
            context.AddName(eventRecord, &event[e].szoptionsindex, sourceEvent.options.c_str());
        }

        const int blends = int(source.animations.size());
        // Each blend takes two bytes, so an odd number of them ends off a four-byte boundary; the
        // Align after the loop pads it before the autolayer records follow.
        const int32_t table = mdl.Append(int64_t(blends) * 2);
        for (int b = 0; b < blends; ++b) {
            const int16_t anim = NarrowToShort(source.animations[size_t(b)]);
            std::memcpy(mdl.At(table + 2 * b), &anim, 2);
        }
        mdl.Align(4);
        out->numblends = blends;
        out->animindexindex = table - record;
        // Layers name sequences by their written index, not the script's.
        const int layers = int(source.autoLayers.size());
        int32_t layerRecords;
        auto* layer = mdl.AppendRecords<mstudioautolayer_t>(layers, &layerRecords);
        out->numautolayers = layers;
        out->autolayerindex = layerRecords - record;
        for (int l = 0; l < layers; ++l) {
            const s_autolayer_t& sourceLayer = source.autoLayers[size_t(l)];
            int target = sourceLayer.sequence;
            // Only a target within the sequence range is translated; any other value is passed on
            // as it stands. With the order {2, 0, 1}, a layer that names sequence 2 is written
            // with index 0.
            if (target >= 0 && target < count) {
                const int mapped = inverse[size_t(target)];
                if (mapped != target) Msg("       Autolayer remapping index %i to %i.\n", target, mapped);
                target = mapped;
            }
            layer[l].iSequence = NarrowToShort(target);
            layer[l].iPose = NarrowToShort(sourceLayer.pose);
            layer[l].flags = sourceLayer.flags;
            layer[l].start = sourceLayer.start;
            layer[l].peak = sourceLayer.peak;
            layer[l].tail = sourceLayer.tail;
            layer[l].end = sourceLayer.end;
        }
        // No per-sequence IK locks are kept by the compile state.
        out->iklockindex = mdl.Cursor() - record;
        // The size counts the terminating zero, so a text of 10 characters gives 11. Without key
        // values neither field is touched.
        if (!source.keyValues.empty()) {
            context.AddName(record, &out->keyvalueindex, source.keyValues.c_str());
            out->keyvaluesize = int32_t(source.keyValues.size()) + 1;
        }
    }
    mdl.Align(4);

    // The transition graph: a byte per (from, to) node pair naming the next
    // node on the way, then the node names.
    const int nodes = state.transitionNodeCount;
    // A negative node count is treated as none. The matrix is square, so 3 nodes take 9 bytes, and
    // the product is formed in 64 bits to avoid overflowing an int.
    header->numlocalnodes = nodes > 0 ? nodes : 0;
    header->localnodeindex = mdl.Cursor();
    const int64_t cells = int64_t(header->numlocalnodes) * header->numlocalnodes;
    const int32_t table = mdl.Append(cells);
    // Stops at the end of the matrix or of the transition list, whichever comes first, so a short
    // list leaves the remaining cells as Append made them.
    for (int64_t i = 0; i < cells && size_t(i) < state.transitions.size(); ++i) {
        *mdl.At(table + int32_t(i)) = NarrowToByte(state.transitions[size_t(i)]);
    }
    mdl.Align(4);
    header->localnodenameindex = mdl.Cursor();
    int32_t names;
    auto* name = mdl.AppendRecords<int32_t>(header->numlocalnodes, &names);
    for (int i = 0; i < header->numlocalnodes; ++i) {
        // A node without a name still gets an entry, with an empty string, so that entry i belongs
        // to node i.
        const char* text = size_t(i) < state.transitionNodeNames.size() ? state.transitionNodeNames[size_t(i)].c_str() : "";
        context.AddName(0, &name[i], text);
    }
    mdl.Align(4);
}
