// Playing a long float log into an attribute against a plain interpolating
// walk over the same keys, and flattening a layered log at one size and at
// twice the keys and layers, and the per-key cost of the layer operations.
// Measures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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

// Repeatable test values from 0 to 9.99 in steps of 0.01: Value(1) is 9.19 and Value(2) is 8.38.
// The product is unsigned, so it wraps for large i instead of overflowing.
float Value(int i) { return float((unsigned(i) * 7919u) % 1000u) * 0.01f; }

// Times the log's playback and a hand-written walk over the same keys, sample times and output
// attribute, so the ratio shows what the log adds to plain interpolation.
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
  // Keys lie 10 apart and samples fall at s * 10 / 3, that is 0, 3, 6, 10, 13 and so on: three per
  // key interval, with the last two beyond the final key.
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
    // The volatile store forces each interpolated value to be computed.
    volatile float sink = 0;
    start = std::chrono::steady_clock::now();
    int k = 0;
    for (int s = 0; s < samples; ++s) {
      const int t = s * 10 / 3;
      // k only moves forward, which relies on ascending sample times and makes the whole walk
      // linear. It is reset for each run.
      while (k + 1 < keys && times[k + 1].GetTenthsOfMS() <= t)
        ++k;
      float v = values[k];
      // Past the last key there is no segment, so the last value is held. Otherwise, at t = 13
      // with k = 1, f is 0.3 and v is 0.7 * 9.19 + 0.3 * 8.38 = 8.947.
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

// Builds a fresh log for each call, because flattening consumes the layers, and times the flatten
// alone.
double FlattenOnce(DmFileId_t file, int layers, int keysPerLayer) {
  CDmeFloatLog *log = CreateTypedLog<float>(file);
  CDmeFloatLogLayer *base = log->GetTypedLayer(0);
  const int span = keysPerLayer * 10;
  for (int i = 0; i <= layers * keysPerLayer; ++i)
    base->AppendKey(DmeTime_t(i * 10), Value(i));
  for (int l = 1; l < layers; ++l) {
    CDmeFloatLogLayer *layer =
        static_cast<CDmeFloatLogLayer *>(log->AddNewLayer());
    // Layer l fills its own time span, and the offset of 5 puts its keys between those of the
    // base. With 100 keys per layer, layer 1 runs from 1005 to 1995 and layer 2 starts at 2005.
    for (int i = 0; i < keysPerLayer; ++i)
      layer->AppendKey(DmeTime_t(l * span + i * 10 + 5), Value(l * 31 + i));
  }
  const auto start = std::chrono::steady_clock::now();
  log->FlattenLayers(0.0f, 0);
  const double seconds = Seconds(start);
  // The layer is reached through the log, so it has to go first.
  g_pDataModel->DestroyElement(log->GetLayer(0)->GetHandle());
  g_pDataModel->DestroyElement(log->GetHandle());
  return seconds;
}

// Doubling the layers also doubles the base keys, so linear work gives a ratio near 2 and
// quadratic work near 4. Alternating the two sizes spreads passing machine load over both.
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


// Per-key cost of the layer operations at 10^4, 10^5 and 10^6 keys: a flat
// row of numbers means linear (or, for the shuffled lookups and the noise
// reduction, the log n factor printed beside them).
struct LayerTimes {
  // Seconds for a whole stage, not per key. sweep covers two lookups per key, and codec is
  // measured on a Vector log while the rest use a float log.
  double append, sweep, shuffled, codec, reduce;
};

LayerTimes LayerOnce(DmFileId_t file, int keys) {
  LayerTimes out{};
  CDmeFloatLog *log = CreateTypedLog<float>(file);
  CDmeFloatLogLayer *layer = log->GetTypedLayer(0);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < keys; ++i)
    layer->AppendKey(DmeTime_t(i * 10), float(i % 100), 0, 0, true);
  out.append = Seconds(start);

  layer->ClearKeys();
  {
    CUtlVector<DmeTime_t> t;
    CUtlVector<float> v;
    for (int i = 0; i < keys; ++i) {
      t.AddToTail(DmeTime_t(i * 10));
      v.AddToTail(Value(i));
    }
    layer->SetAllKeys(t, v);
  }
  volatile float sink = 0;
  start = std::chrono::steady_clock::now();
  // Steps of 5 over keys 10 apart land alternately on a key and halfway between two.
  for (int s = 0; s < keys * 2; ++s)
    sink = sink + layer->GetValueAtTime(DmeTime_t(s * 5));
  out.sweep = Seconds(start);

  std::vector<int> order(keys);
  // Scatters the lookups over the key range before the clock starts. With 10000 keys, i = 1 gives
  // time 35761 and i = 2 gives 4226, so consecutive lookups are far apart.
  for (int i = 0; i < keys; ++i)
    order[i] = int((unsigned(i) * 2654435761u) % unsigned(keys * 10));
  start = std::chrono::steady_clock::now();
  for (int t : order)
    sink = sink + layer->GetValueAtTime(DmeTime_t(t));
  out.shuffled = Seconds(start);

  // Noise without a period: a periodic row ties its largest errors at the
  // range ends and splits unevenly.
  {
    CUtlVector<DmeTime_t> t;
    CUtlVector<float> v;
    for (int i = 0; i < keys; ++i) {
      uint32_t h = uint32_t(i) * 0x9E3779B9u;
      h ^= h >> 16, h *= 0x85EBCA6Bu, h ^= h >> 13, h *= 0xC2B2AE35u, h ^= h >> 16;
      t.AddToTail(DmeTime_t(i * 10));
      // Dropping 8 bits leaves 24, which a float holds exactly, so the values lie in 0 to just
      // under 1 without rounding.
      v.AddToTail(float(h >> 8) / float(1 << 24));
    }
    layer->SetAllKeys(t, v);
  }
  start = std::chrono::steady_clock::now();
  // Comes last on this layer because it changes the keys that the lookups above were timed on.
  layer->RemoveRedundantKeysWithThreshold(0.0f, true);
  out.reduce = Seconds(start);

  CDmeVector3Log *points = CreateTypedLog<Vector>(file);
  CDmeVector3LogLayer *vectors = points->GetTypedLayer(0);
  {
    CUtlVector<DmeTime_t> t;
    CUtlVector<Vector> v;
    for (int i = 0; i < keys; ++i) {
      t.AddToTail(DmeTime_t(i * 10));
      v.AddToTail(Vector(Value(i), Value(i + 1), float(i % 7)));
    }
    vectors->SetAllKeys(t, v);
  }
  start = std::chrono::steady_clock::now();
  vectors->Compress();
  vectors->Decompress();
  out.codec = Seconds(start);

  g_pDataModel->DestroyElement(log->GetHandle());
  g_pDataModel->DestroyElement(points->GetHandle());
  return out;
}

void LayerBench(DmFileId_t file) {
  std::printf("layer ns per key:  keys  append  sweep  shuffled(/log2n)  "
              "codec  reduce-noise(/log2n)\n");
  for (int keys : {10000, 100000, 1000000}) {
    LayerTimes best{1e30, 1e30, 1e30, 1e30, 1e30};
    for (int run = 0; run < 3; ++run) {
      const LayerTimes t = LayerOnce(file, keys);
      // Each minimum is taken separately, so one printed row may combine different runs.
      best.append = std::min(best.append, t.append);
      best.sweep = std::min(best.sweep, t.sweep);
      best.shuffled = std::min(best.shuffled, t.shuffled);
      best.codec = std::min(best.codec, t.codec);
      best.reduce = std::min(best.reduce, t.reduce);
    }
    // The sweep is halved below for its two lookups per key: 0.02 s at 1000000 keys prints as 10
    // ns.
    const double ns = 1e9 / keys, lg = std::log2(double(keys));
    std::printf("%27d  %6.1f  %5.1f  %8.1f (%5.2f)  %5.1f  %8.1f (%5.2f)\n",
                keys, best.append * ns, best.sweep * ns / 2,
                best.shuffled * ns, best.shuffled * ns / lg,
                best.codec * ns, best.reduce * ns, best.reduce * ns / lg);
  }
}

} // namespace

int main(int argc, char**) {
  // Factories are set up before the first log is created, and the reset waits until the benches
  // are done with their elements.
  InitLogElementFactories();
  InstallElementFactories();
  g_pDataModel->SetUndoEnabled(false);
  const DmFileId_t file = g_pDataModel->FindOrCreateFileId("bench_logs.dmx");
  PlayBench(file, 1000000);
  FlattenBench(file, 2000, 100);
  LayerBench(file);
  ResetDataModel();
  return 0;
}
