/*
 * Decodes run-length coded samples in two ways: DecodeAnimValueRun walks from the first run to
 * reach one sample and its successor, while the reader keeps its place between calls. Both step
 * from run to run through ReadRun, which checks a run's header and size before StoredValue reads
 * from it.
 */
#include "foundation/animvaluerun.h"

namespace {

// Joins the bytes by hand, so neither alignment nor the host's byte order matters: 0x34, 0x12 give
// 0x1234.
int16_t ReadInt16(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

// A run at `offset` that fits in the stream; false marks the stream's end.
bool ReadRun(const uint8_t* data, int length, int offset, int& valid, int& total) {
    if (offset < 0 || length - offset < 2) return false;
    valid = data[offset];
    total = data[offset + 1];
    if (total == 0 || valid == 0 || valid > total) return false;
    // Counts whole values after the two header bytes: 7 bytes left hold (7 - 2) / 2 = 2 values.
    return (length - offset - 2) / 2 >= valid;
}

int16_t StoredValue(const uint8_t* data, int runOffset, int index) {
    return ReadInt16(data + runOffset + 2 + 2 * index);
}

}  // namespace

void DecodeAnimValueRun(int k, const void* stream, int length, float scale, float& v0, float& v1) {
    v0 = v1 = 0.0f;
    if (!stream || k < 0 || length <= 0) return;
    const uint8_t* data = static_cast<const uint8_t*>(stream);

    int offset = 0, valid = 0, total = 0;
    if (!ReadRun(data, length, offset, valid, total)) return;
    if (valid == 1 && total == 1 && length == 4) {
        v0 = v1 = float(StoredValue(data, 0, 0)) * scale;
        return;
    }
    // Skips whole runs: for k = 7 and a first run of valid 2, total 5, k becomes 2 and offset 6.
    while (k >= total) {
        k -= total;
        offset += 2 + 2 * valid;
        if (!ReadRun(data, length, offset, valid, total)) return;
    }
    const int last = valid - 1;
    v0 = float(StoredValue(data, offset, k < valid ? k : last)) * scale;
    // With valid 2 and total 5, k = 0 takes the next stored value, k = 1 to 3 the repeated last
    // one, and k = 4 the first value of the following run.
    if (k + 1 < valid) {
        v1 = float(StoredValue(data, offset, k + 1)) * scale;
    } else if (k + 1 < total) {
        v1 = float(StoredValue(data, offset, last)) * scale;
    } else {
        const int next = offset + 2 + 2 * valid;
        if (ReadRun(data, length, next, valid, total)) v1 = float(StoredValue(data, next, 0)) * scale;
    }
}

// A null stream gets length 0, so ReadRun fails on the header size before touching the pointer.
CAnimValueRunReader::CAnimValueRunReader(const void* stream, int length)
    : m_pData(static_cast<const uint8_t*>(stream)), m_nLength(stream ? length : 0) {
    m_bEnded = !StartRun();
    m_bConstant = !m_bEnded && m_nValid == 1 && m_nTotal == 1 && m_nLength == 4;
}

bool CAnimValueRunReader::StartRun() {
    m_nInRun = 0;
    return ReadRun(m_pData, m_nLength, m_nRunStart, m_nValid, m_nTotal);
}

int16_t CAnimValueRunReader::Next() {
    if (m_bEnded) return 0;
    if (m_bConstant) return StoredValue(m_pData, 0, 0);
    if (m_nInRun == m_nTotal) {
        m_nRunStart += 2 + 2 * m_nValid;
        if (!StartRun()) {
            m_bEnded = true;
            return 0;
        }
    }
    const int index = m_nInRun < m_nValid ? m_nInRun : m_nValid - 1;
    ++m_nInRun;
    return StoredValue(m_pData, m_nRunStart, index);
}
