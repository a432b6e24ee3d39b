// Run-length coded streams of 16-bit samples, shared by compressed animation
// channels and compressed log layers. A stream is a sequence of runs:
//   uint8 valid   values stored in the run (1..255)
//   uint8 total   samples the run covers (valid..255)
//   valid x int16 the stored values, little-endian
// Samples valid..total-1 of a run repeat its last stored value; a run whose
// total is 0 ends the stream. Streams come from files, so every read is
// bounded by the stream's length: a run that does not fit, or breaks
// 1 <= valid <= total, ends the stream as well, and samples past the end read 0.
#pragma once

#include <cstdint>

// Sample k (v0) and k + 1 (v1) of the stream of `length` bytes at `stream`,
// each times `scale`. A null stream, a negative k or a sample past the end
// gives 0. A stream that is exactly one run {1, 1} is a constant: its value
// for every k.
void DecodeAnimValueRun(int k, const void* stream, int length, float scale, float& v0, float& v1);

// Walks a stream sample by sample, for decoding a whole stream in one pass.
class CAnimValueRunReader {
public:
    CAnimValueRunReader(const void* stream, int length);
    // The next sample as a raw 16-bit value (0 once the stream has ended);
    // the same samples as DecodeAnimValueRun gives, in order.
    int16_t Next();
    // True once a Next has run past the stream's end (that sample and all
    // later ones are absent, not stored zeros).
    bool Ended() const { return m_bEnded; }

private:
    bool StartRun();

    const uint8_t* m_pData;
    int m_nLength;
    int m_nRunStart = 0;
    int m_nValid = 0;
    int m_nTotal = 0;
    int m_nInRun = 0;
    bool m_bEnded = false;
    bool m_bConstant = false;
};
