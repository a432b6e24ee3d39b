// Conversion time of a generated version-3 session (a film clip with a
// channels clip and N stereo combo controls, each with a value and a
// balance log of K keys) against reading the converted tree plus writing it
// again as a current binary file. Prints one line per size and the growth
// per doubling of N and of K; measures, asserts nothing.
//   bench_dmxupdate [max N, default 4000] [max K, default 512] [version, default 3]
// A version of 19 (the newest) writes the same tree as a current file: the
// conversion then reads and writes it with no step to run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "dmxformats/dmxconversion.h"
#include "foundation/utlbuffer.h"
#include "platform/base/plat.h"

namespace {

int g_SessionVersion = 3;

CDmElement* Make(const char* type, const char* name, DmFileId_t file) {
    return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name, file));
}

void Append(CDmElement* owner, const char* list, CDmElement* entry) {
    CDmArrayAttributeOp<DmElementHandle_t>(owner->AddAttribute(list, AT_ELEMENT_ARRAY)).AddToTail(entry->GetHandle());
}

CDmElement* Channel(const char* name, DmFileId_t file, int keys, int step, float value0, float value1,
                    CDmElement* channelsClip) {
    CDmElement* channel = Make("DmeChannel", name, file);
    CDmElement* log = Make("DmeFloatLog", name, file);
    CDmElement* layer = Make("DmeFloatLogLayer", name, file);
    CDmArrayAttributeOp<int> times(layer->AddAttribute("times", AT_INT_ARRAY));
    CDmArrayAttributeOp<float> values(layer->AddAttribute("values", AT_FLOAT_ARRAY));
    for (int k = 0; k < keys; ++k) {
        times.AddToTail(k * step);
        values.AddToTail((k & 1) ? value1 : value0);
    }
    Append(log, "layers", layer);
    channel->SetValueElement("log", log);
    Append(channelsClip, "channels", channel);
    return channel;
}

// The session in the version-3 layout, as a binary file image.
std::string GenerateSession(int controls, int keys) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/bench/session.dmx");
    CDmElement* clip = Make("DmeFilmClip", "shot", file);
    CDmElement* set = Make("DmeAnimationSet", "face", file);
    Append(clip, "animationSets", set);
    set->AddAttribute("controls", AT_ELEMENT_ARRAY);
    CDmElement* trackGroup = Make("DmeTrackGroup", "channels", file);
    CDmElement* track = Make("DmeTrack", "channels", file);
    CDmElement* channelsClip = Make("DmeChannelsClip", "channels", file);
    Append(clip, "trackGroups", trackGroup);
    Append(trackGroup, "tracks", track);
    Append(track, "children", channelsClip);

    for (int c = 0; c < controls; ++c) {
        const std::string name = "control" + std::to_string(c);
        // Each control's channels meet at a calculator of its own, whose
        // results the left and right channels read by attribute name.
        CDmElement* target = Make("DmeBalanceToStereoCalculatorOperator", (name + "_calculator").c_str(), file);
        CDmElement* value = Channel((name + "_value").c_str(), file, keys, 10, 0.0f, 1.0f, channelsClip);
        CDmElement* balance = Channel((name + "_balance").c_str(), file, keys, 15, 0.25f, 0.75f, channelsClip);
        value->SetValueElement("toElement", target);
        value->SetValueString("toAttribute", "value");
        balance->SetValueElement("toElement", target);
        balance->SetValueString("toAttribute", "balance");
        CDmElement* left = Channel((name + "_left").c_str(), file, 0, 1, 0, 0, channelsClip);
        CDmElement* right = Channel((name + "_right").c_str(), file, 0, 1, 0, 0, channelsClip);
        left->SetValueElement("fromElement", target);
        left->SetValueString("fromAttribute", "result_left");
        right->SetValueElement("fromElement", target);
        right->SetValueString("fromAttribute", "result_right");

        CDmElement* control = Make("DmElement", name.c_str(), file);
        control->SetValueBool("combo", true);
        control->SetValueFloat("value", 0.5f);
        control->SetValueFloat("balance", 0.5f);
        control->SetValueFloat("defaultBalance", 0.5f);
        control->SetValueElement("valuechannel", value);
        control->SetValueElement("balancechannel", balance);
        Append(set, "controls", control);
    }
    CUtlBuffer buf;
    WriteDMXHeader(buf, "binary", GetBinarySerializer()->CurrentVersion(), "qmv_session", g_SessionVersion);
    GetBinarySerializer()->Serialize(buf, clip);
    g_pDataModel->RemoveFileId(file);
    return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut()));
}

struct Timing {
    double convert = 0, readWrite = 0;
    size_t bytes = 0;
};

// The best of a few runs of each, on the same image.
Timing Measure(int controls, int keys) {
    ResetDataModel();
    g_pDataModel->SetAllowUnknownElementTypes(true);
    const std::string image = GenerateSession(controls, keys);
    Timing best;
    for (int run = 0; run < 3; ++run) {
        CUtlBuffer in(image.data(), int(image.size()), CUtlBuffer::READ_ONLY);
        CUtlBuffer converted;
        double start = Plat_FloatTime();
        if (!ConvertDmxBuffer(in, "binary", nullptr, converted)) {
            std::fprintf(stderr, "conversion failed\n");
            std::exit(1);
        }
        const double convert = Plat_FloatTime() - start;

        CUtlBuffer again(converted.Base(), converted.TellPut(), CUtlBuffer::READ_ONLY);
        start = Plat_FloatTime();
        DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
        g_pDmSerializers->Unserialize(again, "binary", nullptr, nullptr, "/bench/converted.dmx", CR_DELETE_OLD, &root);
        CUtlBuffer written;
        g_pDmSerializers->Serialize(written, "binary", "qmv_session", root);
        const double readWrite = Plat_FloatTime() - start;
        g_pDataModel->RemoveFileId(g_pDataModel->FindFileId("/bench/converted.dmx"));

        if (run == 0 || convert < best.convert) best.convert = convert;
        if (run == 0 || readWrite < best.readWrite) best.readWrite = readWrite;
        best.bytes = image.size();
    }
    return best;
}

void Series(const char* what, int n0, int k0, int maxN, int maxK, bool growN) {
    std::printf("%s\n%8s %8s %12s %12s %12s %8s %10s\n", what, "N", "K", "bytes", "convert s", "read+write s", "ratio",
                "doubling");
    double previous = 0;
    for (int n = n0, k = k0; n <= maxN && k <= maxK; growN ? n *= 2 : k *= 2) {
        const Timing t = Measure(n, k);
        const double ratio = t.readWrite > 0 ? t.convert / t.readWrite : 0;
        std::printf("%8d %8d %12zu %12.4f %12.4f %8.2f", n, k, t.bytes, t.convert, t.readWrite, ratio);
        if (previous > 0) std::printf(" %10.2f", t.convert / previous);
        std::printf("\n");
        previous = t.convert;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int maxN = argc > 1 ? std::atoi(argv[1]) : 4000;
    const int maxK = argc > 2 ? std::atoi(argv[2]) : 512;
    if (argc > 3) g_SessionVersion = std::atoi(argv[3]);
    InstallElementFactories();
    InstallDmxConversion();
    Series("controls doubling", 250, 32, maxN, 32, true);
    Series("keys doubling", 250, 32, maxN, maxK, false);
    return 0;
}
