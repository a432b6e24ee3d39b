// Undo records of the two layer-stack edits that record themselves as one
// step: pushing a new layer and flattening layers. Both edits run their
// inner changes with undo suspended, so each record alone restores and
// replays the whole edit.
#pragma once

#include <cstdio>

#include "datamodel/datamodel.h"
#include "datamodel/dmehandle.h"
#include "datamodel/undo.h"
#include "datamodel/undorecords.h"
#include "elements/logs/typedlog.h"
#include "platform/base/logging.h"

// Made after AddNewLayer has pushed the layer. Undo takes the layer off
// only while it is still the log's top entry, and keeps it (hidden) until
// Redo puts it back or the record is dropped, which destroys it.
template <class T>
class CUndoLayerAdded final : public CUndoElement {
public:
    CUndoLayerAdded(CDmeTypedLog<T>* log, CDmeTypedLogLayer<T>* layer)
        : CUndoElement("AddNewLayer"), m_hLog(log), m_hLayer(layer) {}
    ~CUndoLayerAdded() override {
        if (m_bHoldsRemovedLayer) DestroyElementHeldByUndo(m_hLayer.GetHandle());
    }

    void Undo() override {
        CDmeLog* log = m_hLog.Get();
        const DmElementHandle_t layer = m_hLayer.GetHandle();
        if (!log || layer == DMELEMENT_HANDLE_INVALID || m_bHoldsRemovedLayer) return;
        const int n = log->GetNumLayers();
        if (n == 0 || log->LayerHandles()[n - 1] != layer) {
            Warning("AddNewLayer undo: the pushed layer is no longer the top of the log; nothing undone\n");
            return;
        }
        log->RemoveTopLayer();
        g_pDataModel->MarkHandleInvalid(layer);
        m_bHoldsRemovedLayer = true;
    }
    void Redo() override {
        CDmeLog* log = m_hLog.Get();
        if (!log || !m_bHoldsRemovedLayer) return;
        const DmElementHandle_t layer = m_hLayer.GetHandle();
        g_pDataModel->MarkHandleValid(layer);
        m_bHoldsRemovedLayer = false;
        log->AddLayer(GetElement<CDmeTypedLogLayer<T>>(layer));
    }
    const char* FormattedDescription() const {
        static char s_Line[512];
        const CDmeLog* log = m_hLog.Get();
        const int count = log ? log->GetNumLayers() : 0;
        if (count == 0)
            std::snprintf(s_Line, sizeof(s_Line), "addlayer: log %p lc[%d], layer NULL", static_cast<const void*>(log),
                          count);
        else
            std::snprintf(s_Line, sizeof(s_Line), "addlayer: log %p lc[%d], layer %p", static_cast<const void*>(log),
                          count, static_cast<const void*>(log->GetTopLayer()));
        return s_Line;
    }

private:
    CDmeHandle<CDmeLog> m_hLog;
    bool m_bHoldsRemovedLayer = false;
    // Strong while held, so that a purge of unreferenced elements keeps it.
    CDmStrongHandle m_hLayer;
};

// Copies of the layers from the base layer up, taken before the flatten.
template <class T>
class CUndoFlattenLayers final : public CUndoElement {
public:
    CUndoFlattenLayers(CDmeTypedLog<T>* log, float threshold, int flags, int baseLayer)
        : CUndoElement("FlattenLayers"), m_hLog(log), m_nFlags(flags), m_flThreshold(threshold),
          m_nBaseLayer(baseLayer) {
        SnapshotLayers();
    }
    ~CUndoFlattenLayers() override {
        if (m_bHoldsCopies) m_Copies.Purge();
    }

    void Undo() override {
        m_bHoldsCopies = false;
        CDmeTypedLog<T>* log = m_hLog.Get();
        const int copies = m_Copies.Count();
        if (log && copies > 0 && m_nLayerCountAtSnapshot == log->GetNumLayers() + copies - 1) {
            CUndoSuspendGuard suspend;
            if (CDmeLogLayer* base = log->GetLayer(m_nBaseLayer)) base->CopyLayer(GetElement<CDmeLogLayer>(m_Copies[0]));
            g_pDataModel->DestroyElement(m_Copies[0]);
            for (int i = 1; i < copies; ++i) log->AddLayer(GetElement<CDmeLogLayer>(m_Copies[i]));
        } else {
            Warning("FlattenLayers undo: the log no longer has the flattened layer count; nothing restored\n");
        }
        m_Copies.Purge();
    }
    void Redo() override {
        m_bHoldsCopies = true;
        SnapshotLayers();
        if (CDmeTypedLog<T>* log = m_hLog.Get()) log->FlattenLayers(m_flThreshold, m_nFlags, m_nBaseLayer);
    }
    const char* FormattedDescription() const {
        static char s_Line[512];
        std::snprintf(s_Line, sizeof(s_Line), "flatten log %p lc[%d]", static_cast<const void*>(m_hLog.Get()),
                      m_Copies.Count());
        return s_Line;
    }

private:
    void SnapshotLayers() {
        CDmeTypedLog<T>* log = m_hLog.Get();
        if (!log) return;
        CUndoSuspendGuard suspend;
        m_nLayerCountAtSnapshot = log->GetNumLayers();
        for (int i = m_nBaseLayer; i < log->GetNumLayers(); ++i) {
            CDmeTypedLogLayer<T>* copy = CreateTypedLogLayer<T>(log->GetFileId());
            if (!copy) continue;
            copy->SetOwnerLog(log);
            copy->CopyLayer(log->GetLayer(i));
            m_Copies.AddToTail(copy->GetHandle());
        }
    }

    CDmeHandle<CDmeTypedLog<T>> m_hLog;
    bool m_bHoldsCopies = true;
    CDmStrongHandleVector m_Copies;
    int m_nFlags;
    float m_flThreshold;
    int m_nBaseLayer;
    int m_nLayerCountAtSnapshot = 0;
};
