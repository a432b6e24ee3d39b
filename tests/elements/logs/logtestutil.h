// Shared fixture of the log tests: the log family's factories installed, a
// clean data model and undo history, one file for new elements, and small
// helpers that fill layers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "datamodel/dmtestutil.h"
#include "datamodel/undomanager.h"
#include "elements/logs/logfactories.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/typedlog.h"

// A time selection t0..t3 with the record's initial values otherwise.
inline LogTimeSelectionParams MakeTimeSelection(int t0, int t1, int t2, int t3, int interval = 500) {
    LogTimeSelectionParams params;
    params.m_nFalloffStart = DmeTime_t(t0);
    params.m_nHoldStart = DmeTime_t(t1);
    params.m_nHoldEnd = DmeTime_t(t2);
    params.m_nFalloffEnd = DmeTime_t(t3);
    params.m_nResampleInterval = DmeTime_t(interval);
    return params;
}

// A rotation of the given degrees about z.
inline Quaternion RotationAboutZ(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return Quaternion(0, 0, std::sin(h), std::cos(h));
}

class LogTest : public DataModelTest {
protected:
    void SetUp() override {
        InitLogElementFactories();
        DataModelTest::SetUp();
        g_pUndoManager->Reset();
        g_pDataModel->SetUndoEnabled(false);
        file = g_pDataModel->FindOrCreateFileId("/tmp/logtest/a.dmx");
    }
    void TearDown() override {
        g_pUndoManager->Reset();
        g_pDataModel->SetUndoEnabled(false);
        DataModelTest::TearDown();
    }

    template <class T>
    static void Fill(CDmeTypedLogLayer<T>* layer, const std::vector<std::pair<int, T>>& keys) {
        for (const auto& [t, v] : keys) layer->InsertKey(DmeTime_t(t), v);
    }
    template <class T>
    static std::vector<std::pair<int, T>> Keys(const CDmeTypedLogLayer<T>* layer) {
        std::vector<std::pair<int, T>> out;
        for (int i = 0; i < layer->GetKeyCount(); ++i)
            out.emplace_back(layer->GetKeyTime(i).GetTenthsOfMS(), layer->GetKeyValue(i));
        return out;
    }
    // A float log whose base layer holds `base` and with one layer per entry
    // of `above` pushed on top.
    CDmeFloatLog* FloatLog(const std::vector<std::pair<int, float>>& base,
                           const std::vector<std::vector<std::pair<int, float>>>& above = {}) {
        CDmeFloatLog* log = CreateTypedLog<float>(file);
        Fill(log->GetTypedLayer(0), base);
        for (const auto& keys : above) Fill(static_cast<CDmeFloatLogLayer*>(log->AddNewLayer()), keys);
        return log;
    }

    DmFileId_t file = DMFILEID_INVALID;
};
