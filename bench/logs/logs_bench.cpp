// Playing a long float log into an attribute against a plain interpolating
// walk over the same keys, and flattening a layered log at one size and at
// twice the keys and layers. Measures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/logs/logfactories.h"
#include "elements/logs/typedlog.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

float Value(int i) { return float((unsigned(i) * 7919u) % 1000u) * 0.01f; }

void PlayBench(DmFileId_t file, int keys) {
  CDmeFloatLog *log = CreateTypedLog<float>(file);
  CDmeFloatLogLayer *layer = log->GetTypedLayer(0);
  {
    CUtlVector<DmeTime_t> t;
    CUtlVector<float> v;
    for (int i = 0; i < keys; ++i) {
      t.AddToTail(DmeTime_t(i * 10));
      v.AddToTail(Value(i));
    }
    layer->SetAllKeys(t, v);
  }
  CDmElement *target = g_pDataModel->GetElement(
      g_pDataModel->CreateElement("DmElement", "target", file));
  CDmAttribute *out = target->AddAttribute("value", AT_FLOAT);
  const int samples = keys * 3;

  // Best of five runs of each walk: the machine is shared.
  double played = 1e30, plain = 1e30;
  for (int run = 0; run < 5; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < samples; ++s)
      log->GetValueIntoAttribute(DmeTime_t(s * 10 / 3), out, 0);
    played = std::min(played, Seconds(start));

    // The same walk over plain arrays: find the segment moving forward, lerp,
    // and write the attribute as the log does.
    const CUtlVector<DmeTime_t> &times = layer->Times();
    const CUtlVector<float> &values = layer->Values();
    volatile float sink = 0;
    start = std::chrono::steady_clock::now();
    int k = 0;
    for (int s = 0; s < samples; ++s) {
      const int t = s * 10 / 3;
      while (k + 1 < keys && times[k + 1].GetTenthsOfMS() <= t)
        ++k;
      float v = values[k];
      if (k + 1 < keys) {
        const float f =
            float(t - times[k].GetTenthsOfMS()) /
            float(times[k + 1].GetTenthsOfMS() - times[k].GetTenthsOfMS());
        v = (1 - f) * values[k] + f * values[k + 1];
      }
      out->SetValueFloat(v);
      sink = v;
    }
    plain = std::min(plain, Seconds(start));
    (void)sink;
  }
  std::printf(
      "play %d keys, %d samples: log %.3f s, plain walk %.3f s, ratio %.2f\n",
      keys, samples, played, plain, plain > 0 ? played / plain : 0.0);
}

double FlattenOnce(DmFileId_t file, int layers, int keysPerLayer) {
  CDmeFloatLog *log = CreateTypedLog<float>(file);
  CDmeFloatLogLayer *base = log->GetTypedLayer(0);
  const int span = keysPerLayer * 10;
  for (int i = 0; i <= layers * keysPerLayer; ++i)
    base->AppendKey(DmeTime_t(i * 10), Value(i));
  for (int l = 1; l < layers; ++l) {
    CDmeFloatLogLayer *layer =
        static_cast<CDmeFloatLogLayer *>(log->AddNewLayer());
    for (int i = 0; i < keysPerLayer; ++i)
      layer->AppendKey(DmeTime_t(l * span + i * 10 + 5), Value(l * 31 + i));
  }
  const auto start = std::chrono::steady_clock::now();
  log->FlattenLayers(0.0f, 0);
  const double seconds = Seconds(start);
  g_pDataModel->DestroyElement(log->GetLayer(0)->GetHandle());
  g_pDataModel->DestroyElement(log->GetHandle());
  return seconds;
}

void FlattenBench(DmFileId_t file, int layers, int keysPerLayer) {
  double one = 1e30, two = 1e30;
  for (int run = 0; run < 5; ++run) {
    one = std::min(one, FlattenOnce(file, layers, keysPerLayer));
    two = std::min(two, FlattenOnce(file, layers * 2, keysPerLayer));
  }
  std::printf(
      "flatten %d layers x %d keys: %.3f s; %d x %d: %.3f s; ratio %.2f\n",
      layers, keysPerLayer, one, layers * 2, keysPerLayer, two,
      one > 0 ? two / one : 0.0);
}

} // namespace

int main(int argc, char**) {
  InitLogElementFactories();
  InstallElementFactories();
  g_pDataModel->SetUndoEnabled(false);
  const DmFileId_t file = g_pDataModel->FindOrCreateFileId("bench_logs.dmx");
  PlayBench(file, 1000000);
  FlattenBench(file, 2000, 100);
  ResetDataModel();
  return 0;
}
